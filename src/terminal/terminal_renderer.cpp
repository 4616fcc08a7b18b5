#include "terminal/terminal_renderer.h"

#include <algorithm>
#include <array>

#include "util/cp437.h"

namespace pelorin {
namespace {

// The PC orders its colours blue-green-red (1 blue, 4 red); ANSI orders them red-green-blue.
constexpr std::array<int, 8> ansiColourOfPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

std::string cursorTo(int row, int column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

bool rowIsBlank(const ScreenState& screen, int row) {
    for (int column = 1; column <= screenColumns; ++column)
        if (screenGlyph(screen.at(row, column).character) != " ") return false;
    return true;
}

}  // namespace

std::string attributeSequence(std::uint8_t attribute) {
    const int foreground = ansiColourOfPcColour[attribute & 0x07] + ((attribute & 0x08) ? 90 : 30);
    const int background = ansiColourOfPcColour[(attribute >> 4) & 0x07] + 40;
    const bool blinking = (attribute & 0x80) != 0;
    return std::string("\x1b[0;") + (blinking ? "5;" : "") + std::to_string(foreground) + ";" +
           std::to_string(background) + "m";
}

TerminalRenderer::TerminalRenderer(TerminalSize size) : size_(size) {}

void TerminalRenderer::redrawAll(TerminalSize size) {
    size_ = size;
    drawn_.reset();
}

std::string TerminalRenderer::render(const ScreenState& screen) {
    std::string out;
    if (!drawn_) {
        // Whatever the terminal showed goes, also beyond the 80 x 25 cells that are drawn.
        out = "\x1b[0m\x1b[H\x1b[2J";
        penAttribute_ = -1;
        cursorRow_ = 1;
        cursorColumn_ = 1;
        cursorShown_ = true;
    }
    const int lastRow = std::min(screenRows, size_.rows);
    const int lastColumn = std::min(screenColumns, size_.columns);
    for (int row = 1; row <= lastRow; ++row)
        for (int column = 1; column <= lastColumn; ++column)
            if (!drawn_ || drawn_->at(row, column) != screen.at(row, column))
                drawCell(out, screen, row, column);
    placeCursor(out, screen);
    drawn_ = screen;
    return out;
}

void TerminalRenderer::drawCell(std::string& out, const ScreenState& screen, int row, int column) {
    const Cell& cell = screen.at(row, column);
    if (row != cursorRow_ || column != cursorColumn_) out += moveRightOrJump(screen, row, column);
    if (cell.attribute != penAttribute_) {
        out += attributeSequence(cell.attribute);
        penAttribute_ = cell.attribute;
    }
    out += screenGlyph(cell.character);
    cursorRow_ = row;
    // After the terminal's last column the cursor waits to wrap; its place is then unknown.
    cursorColumn_ = column < size_.columns ? column + 1 : 0;
}

// A short gap of unchanged cells in the pen's colour costs fewer bytes rewritten than jumped.
std::string TerminalRenderer::moveRightOrJump(const ScreenState& screen, int row,
                                              int column) const {
    std::string jump = cursorTo(row, column);
    if (row != cursorRow_ || cursorColumn_ == 0 || column < cursorColumn_) return jump;
    std::string gap;
    for (int between = cursorColumn_; between < column; ++between) {
        const Cell& cell = screen.at(row, between);
        if (cell.attribute != penAttribute_) return jump;
        gap += screenGlyph(cell.character);
        if (gap.size() >= jump.size()) return jump;
    }
    return gap;
}

void TerminalRenderer::placeCursor(std::string& out, const ScreenState& screen) {
    const int row = screen.cursorRow;
    // Column 81 means "after the last character of the row"; the PC shows it in column 80.
    const int column = std::min(screen.cursorColumn, screenColumns);
    const bool visible = fits(row, column);
    if (visible && (row != cursorRow_ || column != cursorColumn_)) {
        out += cursorTo(row, column);
        cursorRow_ = row;
        cursorColumn_ = column;
    }
    if (visible != cursorShown_) out += visible ? "\x1b[?25h" : "\x1b[?25l";
    cursorShown_ = visible;
}

bool TerminalRenderer::fits(int row, int column) const {
    return row <= size_.rows && column <= size_.columns;
}

std::string TerminalRenderer::leave(const ScreenState& screen) const {
    int lastUsedRow = 0;
    for (int row = 1; row <= screenRows; ++row)
        if (!rowIsBlank(screen, row)) lastUsedRow = row;
    // The shell goes on below the text; the blanks from there down lose their colour.
    std::string out = "\x1b[0m\x1b[?25h";
    if (lastUsedRow < size_.rows) {
        out += cursorTo(lastUsedRow + 1, 1);
    } else {
        out += cursorTo(size_.rows, 1) + "\r\n";
    }
    return out + "\x1b[J";
}

}  // namespace pelorin
