#pragma once

#include <array>
#include <cstdint>

namespace pelorin {

inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;

// One character cell of the text screen: a code page 437 byte and its attribute
// (foreground in bits 0-3, background in bits 4-6, blink in bit 7).
struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0x07;
    bool operator==(const Cell&) const = default;
};

// What the screen shows: the cells and the visible cursor. Rows and columns count from 1;
// the cursor column may be 81 (the last character written filled column 80).
struct ScreenState {
    std::array<Cell, screenRows * screenColumns> cells{};
    int cursorRow = 1;
    int cursorColumn = 1;

    Cell& at(int row, int column) { return cells[(row - 1) * screenColumns + (column - 1)]; }
    const Cell& at(int row, int column) const {
        return cells[(row - 1) * screenColumns + (column - 1)];
    }
};

}  // namespace pelorin
