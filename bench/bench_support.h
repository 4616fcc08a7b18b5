#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "run/run_state.h"
#include "setup/time_base.h"

namespace pelorin::bench {

using Steady = std::chrono::steady_clock;

inline double secondsSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// A console for a benchmark shows nothing and is never asked a question.
class NoDisplay : public Display {
public:
    void present(const ScreenState&) override {}
};

class NoKeys : public Keyboard {
public:
    std::string pollKey() override { return ""; }
    std::string waitKey() override { return ""; }
    void pauseFor(std::chrono::milliseconds) override {}
    void discardWaiting() override {}
    bool interactive() override { return false; }
};

// A run state after a real five-second calibration on this clock.
inline RunState calibratedState(Clock& clock) {
    NoDisplay display;
    NoKeys keys;
    Console console(display, keys);
    RunState state;
    calibrateTimeBase(console, clock, state);
    return state;
}

}  // namespace pelorin::bench
