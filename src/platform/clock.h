#pragma once

#include <cstdint>

namespace pelorin {

// A moment of the calendar, for a record that people read: seconds since 1970-01-01 00:00 UTC,
// and how far the local time was ahead of UTC then (summer time included).
struct WallTime {
    double secondsSinceEpoch = 0.0;
    std::int32_t utcOffsetSeconds = 0;

    bool operator==(const WallTime&) const = default;
};

// The time of day, read afresh on every call, and the processor time the program has run.
class Clock {
public:
    virtual ~Clock() = default;

    // Seconds since local midnight, rounded to single precision; falls back to 0 at midnight.
    virtual float clockSeconds() = 0;

    // Nanoseconds of a clock that only moves forward, from some fixed moment: the deadlines of
    // the bit-banged phases, which last microseconds, and never jump with the time of day.
    virtual std::uint64_t steadyNanoseconds() = 0;

    // Seconds that the calling thread has run on a processor since some fixed moment; only
    // differences mean anything. On a busy machine it falls behind the time of day.
    virtual double runningSeconds() = 0;

    // The calendar's time now, to the microsecond; it may jump when the system clock is set.
    virtual WallTime wallTime() = 0;
};

}  // namespace pelorin
