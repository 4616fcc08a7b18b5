#pragma once

#include "platform/clock.h"

namespace pelorin {

// Busy-waits by reading the clock floor(n) + 1 times (once for any n below 1). With n =
// timeBase x k this lasts about k x 10 microseconds, because a pass here costs what a pass of
// the calibration costs.
void delay(Clock& clock, float n);

}  // namespace pelorin
