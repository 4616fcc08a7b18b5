#pragma once

#include <span>
#include <string>
#include <string_view>

#include "run/run_state.h"

namespace pelorin {

// Sets lptNumber (1 or 2 from a switch -LPT1 or -LPT2, else 0), hexFileName (empty when no word
// names a file) and commandWords from the program's arguments. They are the DOS command tail,
// split at blanks as DOS split it, up to a carriage return (or a NUL); but a word with a "/" is
// a Linux path, one word whatever blanks it holds: the file's name as typed, case and all,
// without completion. Only the first two words count.
void parseCommandLine(std::span<const std::string> arguments, RunState& state);

// -LPT1 or -LPT2 in any case: a word that chooses the port and names no file.
bool isPortSwitch(std::string_view word);

}  // namespace pelorin
