#pragma once

#include "console/console.h"
#include "platform/clock.h"
#include "run/run_state.h"

namespace pelorin {

// Checks a stored calibrationCount against a short probe and clears parameterOk when it does
// not fit; measures calibrationCount when parameterOk is 0, sets timeBase and prints row 4.
void calibrateTimeBase(Console& console, Clock& clock, RunState& state);

// The calibration count that a probe of some 50 ms of the same loop finds, the measure that a
// stored count is held against.
std::int32_t probeCalibrationCount(Clock& clock);

}  // namespace pelorin
