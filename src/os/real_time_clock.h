#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

#include "platform/clock.h"

namespace pelorin {

// Seconds since local midnight for a real-time clock reading. The local time of day is worked
// out once for each whole second and kept until a reading leaves that second, so a reading
// costs a few nanoseconds and not a time-zone conversion; summer time and midnight show at the
// first reading of the new second.
class LocalDaySeconds {
public:
    // Seconds since local midnight of a whole second of the real-time clock.
    using SecondOfDay = std::function<long(std::time_t)>;

    explicit LocalDaySeconds(SecondOfDay secondOfDay = systemSecondOfDay);

    // Rounded to single precision.
    float at(const std::timespec& now);

    static long systemSecondOfDay(std::time_t second);

private:
    SecondOfDay secondOfDay_;
    std::time_t cachedSecond_ = -1;
    long cachedSecondOfDay_ = 0;
};

// The time of day from the real-time clock, read afresh on every call (clock_gettime through
// the vDSO, no system call). Each reading first checks for a stop signal, so that every busy
// loop of the program ends at once on Ctrl-C. The running time is the thread's processor time
// (a system call, read only around a measurement, never inside a delay).
class RealTimeClock : public Clock {
public:
    float clockSeconds() override;
    // Also checks for a stop signal first.
    std::uint64_t steadyNanoseconds() override;
    double runningSeconds() override;
    WallTime wallTime() override;

private:
    LocalDaySeconds daySeconds_;
};

}  // namespace pelorin
