#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "control/console.h"

namespace pelorin {

// The text of a number: a sign position (a space or "-") and the digits. Floating-point values
// are rounded half up to 7 (single) or 16 (double) significant digits.
std::string numberText(std::int16_t value);
std::string numberText(std::int32_t value);
std::string numberText(float value);
std::string numberText(double value);

// numberText and one trailing space, as one print item on the console.
template <typename Number>
void printNumber(Console& console, Number value) {
    console.printText(numberText(value) + " ");
}

// Upper-case hexadecimal digits without leading zeros: 8200 gives "2008", 0 gives "0".
std::string hexText(std::uint32_t value);

// Writes the text through a format with one string field (a backslash, spaces, a backslash).
void printFormatted(Console& console, std::string_view format, std::string_view text);

// Only a to z change.
std::string upperCase(std::string_view text);

}  // namespace pelorin
