#include "timing/clock_deadline.h"

#include <algorithm>
#include <cmath>

namespace pelorin {
namespace {
constexpr double secondsPerDay = 86400.0;
}

std::chrono::milliseconds ClockDeadline::timeLeft() const {
    const double milliseconds =
        std::ceil((static_cast<double>(endReading_) - previousReading_) * 1000.0);
    return std::chrono::milliseconds(std::max(1L, static_cast<long>(milliseconds)));
}

float ClockDeadline::endAfterStepBack(float reading) const {
    const double stepBack = static_cast<double>(previousReading_) - reading;
    const double endMovesBy = stepBack > secondsPerDay / 2 ? secondsPerDay : stepBack;
    return static_cast<float>(endReading_ - endMovesBy);
}

}  // namespace pelorin
