#pragma once

#include <string>

namespace pelorin {

// A line for standard error, in code page 437: "pelorin: " and the line, broken at blanks to
// keep within the terminal's width, the later lines beginning under the line's first word.
std::string diagnosticText(const std::string& line);

}  // namespace pelorin
