#pragma once

#include <string_view>

#include "run/run_state.h"

namespace pelorin {

// Sets lptNumber (1 or 2 from a switch -LPT1 or -LPT2, else 0), hexFileName (empty when no word
// names a file) and commandWords from the command tail. Only the first two words count. A word
// with a "/" is a Linux path: the file's name as typed, case and all, without completion.
void parseCommandLine(std::string_view commandTail, RunState& state);

// -LPT1 or -LPT2 in any case: a word that chooses the port and names no file.
bool isPortSwitch(std::string_view word);

}  // namespace pelorin
