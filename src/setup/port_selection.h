#pragma once

#include <string_view>

#include "console/console.h"
#include "platform/programmer_port.h"
#include "run/run_state.h"

namespace pelorin {

// Opens the screen (15 on 1, cleared), finds the port as its course says, claims it (which sets
// every line to the device low) and prints the port line on row 3. On the LPT courses the port
// is asked for when lptNumber is 0, and a port without a base address raises a Refusal before
// anything is claimed; a port the backend can't use raises one from its claim. The line ends
// in "Zeitbasis:" where the time base follows on it (a named port whose programmer times its
// own clock has none).
void selectPort(Console& console, PortCourse course, ProgrammerPort& port, RunState& state,
                bool timeBaseFollows = true);

// A polled key as a number: leading blanks skipped, then decimal digits; 0 when no digit follows.
int keyNumber(std::string_view key);

}  // namespace pelorin
