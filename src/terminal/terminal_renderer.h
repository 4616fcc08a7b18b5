#pragma once

#include <optional>
#include <string>

#include "platform/screen.h"

namespace pelorin {

// The size of the terminal in character cells.
struct TerminalSize {
    int rows = screenRows;
    int columns = screenColumns;
};

// Turns screens into the ANSI text that draws them at the terminal's top left. It remembers
// what it drew, so each render writes only the cells that changed. What does not fit the
// terminal is left out; after a resize the next render draws everything that fits.
class TerminalRenderer {
public:
    explicit TerminalRenderer(TerminalSize size = {});

    // The terminal's contents are unknown (start, resize, return from a child program): the
    // next render clears the terminal and draws every cell.
    void redrawAll(TerminalSize size);

    std::string render(const ScreenState& screen);

    // The text that gives the terminal back to the shell: colours reset, cursor shown at
    // column 1 of the row below the last row of the screen that holds anything but blanks.
    std::string leave(const ScreenState& screen) const;

private:
    void drawCell(std::string& out, const ScreenState& screen, int row, int column);
    std::string moveRightOrJump(const ScreenState& screen, int row, int column) const;
    void placeCursor(std::string& out, const ScreenState& screen);
    bool fits(int row, int column) const;

    TerminalSize size_;
    std::optional<ScreenState> drawn_;
    // Where the terminal's cursor and pen are while drawing; unknown at the start of a render.
    int penAttribute_ = -1;
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
    bool cursorShown_ = true;
};

// The SGR sequence for an attribute byte: foreground bits 0-3, background bits 4-6, blink bit 7.
std::string attributeSequence(std::uint8_t attribute);

}  // namespace pelorin
