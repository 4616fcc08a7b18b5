#include "timing/clock_deadline.h"

namespace pelorin {
namespace {
constexpr double secondsPerDay = 86400.0;
}

float ClockDeadline::endAfterStepBack(float reading) const {
    const double stepBack = static_cast<double>(previousReading_) - reading;
    const double endMovesBy = stepBack > secondsPerDay / 2 ? secondsPerDay : stepBack;
    return static_cast<float>(endReading_ - endMovesBy);
}

}  // namespace pelorin
