#pragma once

#include "control/console.h"
#include "control/run_state.h"
#include "platform/parallel_port.h"

namespace pelorin {

// Opens the screen (15 on 1, cleared), asks for the port when lptNumber is 0, prints the port
// line on row 3 and writes 0 to the data, status and control registers.
void selectPort(Console& console, ParallelPort& port, RunState& state);

}  // namespace pelorin
