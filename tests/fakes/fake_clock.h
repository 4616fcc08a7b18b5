#pragma once

#include <cmath>
#include <cstdint>
#include <deque>

#include "platform/clock.h"

namespace pelorin::testing {

// Each reading is the next scripted value; when the script is used up, the clock advances by
// step per reading from the last value (step 0 holds it still). Its running time stands still,
// as that of a clock that can't tell it: a measurement takes the program to have run all the
// time.
class ScriptedClock : public Clock {
public:
    std::deque<float> script;
    float now = 0.0f;
    float step = 0.0f;
    long readings = 0;

    float clockSeconds() override {
        ++readings;
        if (!script.empty()) {
            now = script.front();
            script.pop_front();
            return now;
        }
        now += step;
        return now;
    }

    // A reading of the same clock, in nanoseconds: it advances the clock as any reading does.
    std::uint64_t steadyNanoseconds() override {
        clockSeconds();
        return nowNs();
    }

    double runningSeconds() override { return 0.0; }

    // The last reading in nanoseconds: the time of a simulated device that lives by this clock.
    std::uint64_t nowNs() const { return std::llround(static_cast<double>(now) * 1e9); }
};

}  // namespace pelorin::testing
