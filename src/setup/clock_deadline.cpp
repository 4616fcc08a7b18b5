#include "setup/clock_deadline.h"

namespace pelorin {
namespace {
constexpr double secondsPerDay = 86400.0;
}

ClockDeadline::ClockDeadline(float firstReading, float seconds)
    : end_(static_cast<float>(firstReading + seconds)), previousReading_(firstReading) {}

bool ClockDeadline::passedBy(float reading) {
    if (reading < previousReading_) dayOffset_ += secondsPerDay;
    previousReading_ = reading;
    return reading + dayOffset_ > end_;
}

}  // namespace pelorin
