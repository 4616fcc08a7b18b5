#pragma once

namespace pelorin {

// A wait of some seconds on the time-of-day clock, which falls back to 0 at midnight. The end
// is the first reading plus the seconds in single precision; a reading below the one before is
// the day rolling over and counts as a day later, so a wait across midnight still ends.
class ClockDeadline {
public:
    ClockDeadline(float firstReading, float seconds);

    // Whether this reading, the next one of the same clock, lies past the end.
    bool passedBy(float reading);

private:
    double end_;
    float previousReading_;
    double dayOffset_ = 0.0;
};

}  // namespace pelorin
