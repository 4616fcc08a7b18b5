#include "terminal/screen_text.h"

#include "util/cp437.h"

namespace pelorin {
namespace {

std::string rowText(const ScreenState& screen, int row) {
    std::string text;
    std::size_t lengthWithoutTrailingBlanks = 0;
    for (int column = 1; column <= screenColumns; ++column) {
        const std::string glyph = screenGlyph(screen.at(row, column).character);
        text += glyph;
        if (glyph != " ") lengthWithoutTrailingBlanks = text.size();
    }
    text.resize(lengthWithoutTrailingBlanks);
    return text;
}

}  // namespace

std::string lineDumpText(std::string_view line) {
    std::string text;
    for (char byte : line) text += screenGlyph(static_cast<std::uint8_t>(byte));
    return text + "\n";
}

std::string screenDumpText(const ScreenState& screen) {
    std::string text;
    std::size_t lengthToLastUsedRow = 0;
    for (int row = 1; row <= screenRows; ++row) {
        const std::string line = rowText(screen, row);
        text += line + "\n";
        if (!line.empty()) lengthToLastUsedRow = text.size();
    }
    text.resize(lengthToLastUsedRow);
    return text;
}

}  // namespace pelorin
