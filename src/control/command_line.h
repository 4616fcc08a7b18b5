#pragma once

#include <string_view>

#include "control/run_state.h"

namespace pelorin {

// Sets lptNumber, hexFileName and commandWords from the command tail.
void parseCommandLine(std::string_view commandTail, RunState& state);

}  // namespace pelorin
