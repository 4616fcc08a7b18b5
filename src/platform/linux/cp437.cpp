#include "platform/linux/cp437.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace pelorin {
namespace {

// The Unicode code points of the bytes 0x80 to 0xFF, in byte order.
constexpr std::array<char32_t, 128> upperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // Ç ü é â ä à å ç
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // ê ë è ï î ì Ä Å
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // É æ Æ ô ö ò û ù
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // á í ó ú ñ Ñ ª º
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // ¿ ⌐ ¬ ½ ¼ ¡ « »
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // ░ ▒ ▓ │ ┤ ╡ ╢ ╖
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // └ ┴ ┬ ├ ─ ┼ ╞ ╟
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // α ß Γ π Σ σ µ τ
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // Φ Θ Ω δ ∞ φ ε ∩
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // ° ∙ · √ ⁿ ² ■ nbsp
};

constexpr char unknownCharacter = '?';

void appendUtf8(std::string& text, char32_t codePoint) {
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        // Every code point of the table lies below 0x10000.
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Decodes the character that starts at position and moves position behind it; a malformed
// sequence yields no code point and skips one byte, so decoding always makes progress.
bool nextCodePoint(std::string_view utf8, std::size_t& position, char32_t& codePoint) {
    const auto lead = static_cast<std::uint8_t>(utf8[position++]);
    const int continuationCount = lead < 0x80 ? 0 : lead < 0xC2 ? -1 : lead < 0xE0 ? 1
                                  : lead < 0xF0 ? 2 : lead < 0xF5 ? 3 : -1;
    if (continuationCount < 0 || position + continuationCount > utf8.size()) return false;
    codePoint = continuationCount == 0 ? lead : lead & (0x3F >> continuationCount);
    for (int index = 0; index < continuationCount; ++index) {
        const auto next = static_cast<std::uint8_t>(utf8[position + index]);
        if ((next & 0xC0) != 0x80) return false;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // A longer sequence than the code point needs is malformed too (an overlong form).
    constexpr std::array<char32_t, 4> smallestOfLength = {0, 0x80, 0x800, 0x10000};
    if (codePoint < smallestOfLength[continuationCount] || codePoint > 0x10FFFF) return false;
    position += continuationCount;
    return true;
}

char cp437Byte(char32_t codePoint) {
    if (codePoint < 0x80) return static_cast<char>(codePoint);
    const auto found = std::find(upperHalf.begin(), upperHalf.end(), codePoint);
    if (found == upperHalf.end()) return unknownCharacter;
    return static_cast<char>(0x80 + (found - upperHalf.begin()));
}

}  // namespace

std::string cp437ToUtf8(std::string_view cp437) {
    std::string utf8;
    utf8.reserve(cp437.size());
    for (const char byte : cp437) {
        const auto value = static_cast<std::uint8_t>(byte);
        appendUtf8(utf8, value < 0x80 ? value : upperHalf[value - 0x80]);
    }
    return utf8;
}

std::string utf8ToCp437(std::string_view utf8) {
    std::string cp437;
    std::size_t position = 0;
    while (position < utf8.size()) {
        char32_t codePoint = 0;
        cp437 += nextCodePoint(utf8, position, codePoint) ? cp437Byte(codePoint) : unknownCharacter;
    }
    return cp437;
}

}  // namespace pelorin
