#pragma once

#include "control/console.h"
#include "control/run_state.h"
#include "platform/clock.h"

namespace pelorin {

// Busy-waits by reading the clock floor(n) + 1 times (once for any n below 1). With n =
// timeBase x k this lasts about k x 10 microseconds, because a pass here costs what a pass of
// the calibration costs.
void delay(Clock& clock, float n);

// Measures calibrationCount when parameterOk is 0, sets timeBase and prints row 4.
void calibrateTimeBase(Console& console, Clock& clock, RunState& state);

}  // namespace pelorin
