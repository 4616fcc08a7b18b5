#pragma once

#include <string>
#include <string_view>

#include "platform/screen.h"

namespace pelorin {

// The screen as UTF-8 text, written at the end of a run whose output is no terminal: rows 1 to
// the last row that is not blank, each without its trailing blanks and ended by "\n". Scripts
// and tests read the program's output in this form.
std::string screenDumpText(const ScreenState& screen);

// A kept line (Display::keepLine) in the same form: each byte its glyph, "\n" at the end.
std::string lineDumpText(std::string_view line);

}  // namespace pelorin
