#pragma once

#include "console/console.h"
#include "platform/clock.h"
#include "run/run_state.h"

namespace pelorin {

// Measures calibrationCount when parameterOk is 0, sets timeBase and prints row 4.
void calibrateTimeBase(Console& console, Clock& clock, RunState& state);

}  // namespace pelorin
