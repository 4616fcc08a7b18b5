#pragma once

#include <chrono>
#include <string>

#include "platform/display.h"
#include "platform/keyboard.h"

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
    void discardWaiting() override {}
    bool interactive() override { return false; }
};

}  // namespace pelorin::bench
