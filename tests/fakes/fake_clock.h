#pragma once

#include <cmath>
#include <cstdint>
#include <deque>

#include "platform/clock.h"

namespace pelorin::testing {

// Each reading is the next scripted value; when the script is used up, the clock advances by
// step per reading from the last value (step 0 holds it still). Its running time stands still,
// as that of a clock that can't tell it: a measurement takes the program to have run all the
// time. The calendar's time is wall, which each of its readings advances by wallStep seconds.
class ScriptedClock : public Clock {
public:
    std::deque<float> script;
    float now = 0.0f;
    float step = 0.0f;
    long readings = 0;
    WallTime wall{};
    double wallStep = 0.0;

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

    WallTime wallTime() override {
        const WallTime reading = wall;
        wall.secondsSinceEpoch += wallStep;
        return reading;
    }

    // The last reading in nanoseconds: the time of a simulated device that lives by this clock.
    std::uint64_t nowNs() const { return std::llround(static_cast<double>(now) * 1e9); }
};

}  // namespace pelorin::testing
