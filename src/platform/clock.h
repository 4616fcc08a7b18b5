#pragma once

#include <cstdint>

namespace pelorin {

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
};

}  // namespace pelorin
