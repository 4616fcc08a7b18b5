#include "setup/clock_deadline.h"

namespace pelorin {
namespace {
constexpr double secondsPerDay = 86400.0;
}

ClockDeadline::ClockDeadline(float firstReading, float seconds)
    : end_(static_cast<float>(firstReading + seconds)), previousReading_(firstReading) {}

void ClockDeadline::accountForStepBack(float reading) {
    const double stepBack = static_cast<double>(previousReading_) - reading;
    offset_ += stepBack > secondsPerDay / 2 ? secondsPerDay : stepBack;
}

}  // namespace pelorin
