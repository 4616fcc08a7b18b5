#pragma once

#include <string>

#include "platform/screen.h"

namespace pelorin {

// The screen as UTF-8 text, written at the end of a run whose output is no terminal: rows 1 to
// the last row that is not blank, each without its trailing blanks and ended by "\n". Scripts
// and tests read the program's output in this form.
std::string screenDumpText(const ScreenState& screen);

}  // namespace pelorin
