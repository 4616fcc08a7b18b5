#pragma once

#include <cstddef>
#include <string>

namespace pelorin {

// Lines printed to a terminal keep within its 80 columns, one byte of code page 437 a column.
inline constexpr std::size_t longestPrintedLine = 79;

// The text broken at blanks into lines of at most longestPrintedLine columns, each ended by
// "\n", the first begun by lead and the others by indent. A text that fits stays as it is; a
// word longer than a line (a path) stands whole on a line of its own.
std::string wrappedText(const std::string& text, const std::string& lead = "",
                        const std::string& indent = "");

}  // namespace pelorin
