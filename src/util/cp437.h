#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

// Code page 437 as the PC text screen draws it: every one of the 256 codes is a glyph, so the
// control codes 1 to 31 and 127 are the smileys, arrows and the house, not control characters.

// The Unicode character that the screen shows for a code.
char32_t cp437CodePoint(std::uint8_t code);

// The same character in UTF-8.
std::string cp437Utf8(std::uint8_t code);

// The code that shows a Unicode character, if code page 437 has one.
std::optional<std::uint8_t> cp437FromCodePoint(char32_t codePoint);

// What a screen cell shows, in UTF-8: the code's glyph, but a space for code 0, which the PC
// shows blank and which a terminal would not draw at all.
std::string screenGlyph(std::uint8_t code);

// A Unicode character in UTF-8.
std::string utf8Encode(char32_t codePoint);

// A text in UTF-8, for a file name or a message rather than a screen: bytes below 0x80 stay
// ASCII, so line ends stay line ends.
std::string cp437TextUtf8(std::string_view text);

// A text from Linux (a command-line word) in code page 437, as typed keys come: each UTF-8
// character that the code page has becomes its code; ASCII, bytes that are not UTF-8 and
// characters that the code page lacks stay as they are.
std::string cp437FromUtf8(std::string_view text);

// A text from Linux (a file's path) as the screen shows it: each UTF-8 character that the code
// page has becomes its code, ASCII stays; a character it lacks, or a byte that is not UTF-8,
// becomes the stand-in "?". The path itself keeps its bytes; only what is shown changes.
std::string cp437WithStandIn(std::string_view text);

}  // namespace pelorin
