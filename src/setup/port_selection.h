#pragma once

#include <string_view>

#include "console/console.h"
#include "platform/parallel_port.h"
#include "run/run_state.h"

namespace pelorin {

// Opens the screen (15 on 1, cleared), asks for the port when lptNumber is 0, claims the port,
// prints the port line on row 3 and writes 0 to the data, status and control registers.
// A port without a base address, or one the backend can't use, raises a Refusal before
// anything is written to a register.
void selectPort(Console& console, ParallelPort& port, RunState& state);

// A polled key as a number: leading blanks skipped, then decimal digits; 0 when no digit follows.
int keyNumber(std::string_view key);

}  // namespace pelorin
