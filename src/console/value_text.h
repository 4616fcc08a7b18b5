#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "util/hex_text.h"

namespace pelorin {

// The text of a number: a sign position (a space or "-") and the digits, so that a number
// reads the same on the screen and in a file. Floating-point values are rounded half up from
// their exact decimal expansion to 7 (single) or 16 (double) significant digits; they take the
// exponent form (E for single, D for double) only when the digits would not show them.
std::string numberText(std::int16_t value);
std::string numberText(std::int32_t value);
std::string numberText(float value);
std::string numberText(double value);

// Anything that takes print items: the console, or a text file being written.
template <typename Output>
concept PrintItemOutput = requires(Output& output, std::string_view text) {
    output.printText(text);
};

// numberText and one trailing space, written as one print item. The space is written in every
// case, also before a line end and into files.
template <typename Number, PrintItemOutput Output>
void printNumber(Output& output, Number value) {
    output.printText(numberText(value) + " ");
}

// Writes the text through a format with one string field (a backslash, spaces, a backslash):
// the characters before the field, the text left-justified and cut to the field's width, and
// the characters after the field up to the next field. No line end follows. A format without
// a field raises illegalFunctionCall.
void printFormatted(Console& console, std::string_view format, std::string_view text);

// Only a to z change; every other byte, the umlauts of code page 437 among them, stays.
std::string upperCase(std::string_view text);

}  // namespace pelorin
