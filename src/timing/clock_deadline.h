#pragma once

#include <chrono>

namespace pelorin {

// A wait of some seconds on the time-of-day clock, which falls back to 0 at midnight. The end
// is the first reading plus the seconds in single precision. A reading below the one before is
// either the day rolling over (a step back of more than half a day: it counts as a day later)
// or the clock being set back (summer time ending, a time server's correction: the clock is
// taken to have stood still across the step). Either way a wait ends after about its seconds.
class ClockDeadline {
public:
    ClockDeadline(float firstReading, float seconds)
        : endReading_(firstReading + seconds), previousReading_(firstReading) {}

    // Whether this reading, the next one of the same clock, lies past the end. Inline and in the
    // common case just two float comparisons: the calibration pays this for every reading, and
    // a calibration pass must cost what a delay pass costs.
    bool passedBy(float reading) {
        if (reading < previousReading_) endReading_ = endAfterStepBack(reading);
        previousReading_ = reading;
        return reading > endReading_;
    }

    // From the last reading to the end, rounded up to whole milliseconds and at least one: a
    // wait of that long is due before the next reading can pass the end.
    std::chrono::milliseconds timeLeft() const;

private:
    float endAfterStepBack(float reading) const;

    // The end as a reading of the clock since the last step back.
    float endReading_;
    float previousReading_;
};

}  // namespace pelorin
