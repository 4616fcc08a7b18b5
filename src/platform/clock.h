#pragma once

namespace pelorin {

// The time of day, read afresh on every call.
class Clock {
public:
    virtual ~Clock() = default;

    // Seconds since local midnight, rounded to single precision; falls back to 0 at midnight.
    virtual float clockSeconds() = 0;
};

}  // namespace pelorin
