#pragma once

namespace pelorin {

// A wait of some seconds on the time-of-day clock, which falls back to 0 at midnight. The end
// is the first reading plus the seconds in single precision. A reading below the one before is
// either the day rolling over (a step back of more than half a day: it counts as a day later)
// or the clock being set back (summer time ending, a time server's correction: the clock is
// taken to have stood still across the step). Either way a wait ends after about its seconds.
class ClockDeadline {
public:
    ClockDeadline(float firstReading, float seconds);

    // Whether this reading, the next one of the same clock, lies past the end.
    bool passedBy(float reading) {
        if (reading < previousReading_) accountForStepBack(reading);
        previousReading_ = reading;
        return reading + offset_ > end_;
    }

private:
    void accountForStepBack(float reading);

    double end_;
    float previousReading_;
    double offset_ = 0.0;
};

}  // namespace pelorin
