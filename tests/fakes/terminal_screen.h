#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "terminal/terminal_renderer.h"

namespace pelorin::testing {

// Just enough of a terminal to replay what the program draws: UTF-8 characters, CR, LF, cursor
// positioning (CSI row;column H), erasing (CSI 2J, CSI J), colours (CSI ... m, kept per cell as
// its parameter text) and cursor visibility (CSI ?25h / ?25l). A line feed on the bottom row,
// and a character written past the end of the bottom row, scroll the whole screen up a row.
class TerminalScreen {
public:
    struct Cell {
        std::string character = " ";
        std::string colours;  // the parameters of the last SGR before the cell was written
    };

    TerminalScreen(int rows, int columns)
        : rows_(rows), columns_(columns), cells_(rows * columns) {}

    void feed(const std::string& bytes) {
        for (const char byte : bytes) feedByte(static_cast<unsigned char>(byte));
    }

    // A row's characters without trailing blanks; rows count from 1.
    std::string row(int row) const {
        std::string text;
        for (int column = 1; column <= columns_; ++column) text += at(row, column).character;
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }

    bool shows(const std::string& text) const {
        for (int index = 1; index <= rows_; ++index)
            if (row(index).find(text) != std::string::npos) return true;
        return false;
    }

    const Cell& at(int row, int column) const { return cells_[(row - 1) * columns_ + column - 1]; }
    int cursorRow() const { return cursorRow_; }
    // After a character in the last column: one past it, where the next character wraps.
    int cursorColumn() const { return cursorColumn_; }
    bool cursorShown() const { return cursorShown_; }

private:
    void feedByte(unsigned char byte) {
        if (inSequence_) return sequenceByte(byte);
        if (byte == 0x1B) {
            inSequence_ = true;
            sequence_.clear();
        } else if (byte == '\r') {
            cursorColumn_ = 1;
        } else if (byte == '\n') {
            lineFeed();
        } else if ((byte & 0xC0) == 0x80 && !pending_.empty()) {
            pending_ += static_cast<char>(byte);
            if (pending_.size() == pendingLength_) put(std::exchange(pending_, {}));
        } else if (byte >= 0xC0) {
            pending_ = std::string(1, static_cast<char>(byte));
            pendingLength_ = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        } else if (byte >= 0x20) {
            pending_.clear();
            put(std::string(1, static_cast<char>(byte)));
        }
    }

    void sequenceByte(unsigned char byte) {
        sequence_ += static_cast<char>(byte);
        if (sequence_.size() == 1 || byte < 0x40) return;
        inSequence_ = false;
        const std::string parameters = sequence_.substr(1, sequence_.size() - 2);
        switch (byte) {
            case 'H': moveTo(parameters); break;
            case 'J': erase(parameters == "2" ? 1 : cursorRow_); break;
            case 'm': colours_ = parameters; break;
            case 'h':
                if (parameters == "?25") cursorShown_ = true;
                break;
            case 'l':
                if (parameters == "?25") cursorShown_ = false;
                break;
            default: break;
        }
    }

    // Like a real terminal, a move past the edge stops at the edge.
    void moveTo(const std::string& parameters) {
        const std::size_t separator = parameters.find(';');
        const int row = parameters.empty() ? 1 : std::stoi(parameters.substr(0, separator));
        const int column =
            separator == std::string::npos ? 1 : std::stoi(parameters.substr(separator + 1));
        cursorRow_ = std::clamp(row, 1, rows_);
        cursorColumn_ = std::clamp(column, 1, columns_);
    }

    void erase(int fromRow) {
        for (int row = fromRow; row <= rows_; ++row)
            for (int column = 1; column <= columns_; ++column)
                cells_[(row - 1) * columns_ + column - 1] = Cell{" ", colours_};
    }

    void lineFeed() {
        if (cursorRow_ < rows_) {
            ++cursorRow_;
            return;
        }
        cells_.erase(cells_.begin(), cells_.begin() + columns_);
        cells_.resize(cells_.size() + columns_, Cell{" ", colours_});
    }

    void put(std::string character) {
        if (cursorColumn_ > columns_) {
            cursorColumn_ = 1;
            lineFeed();
        }
        cells_[(cursorRow_ - 1) * columns_ + cursorColumn_ - 1] =
            Cell{std::move(character), colours_};
        ++cursorColumn_;
    }

    int rows_;
    int columns_;
    std::vector<Cell> cells_;
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    bool cursorShown_ = true;
    std::string colours_;
    bool inSequence_ = false;
    std::string sequence_;
    std::string pending_;
    std::size_t pendingLength_ = 0;
};

// The colours a cell keeps when it is drawn in the attribute: the parameters of the SGR
// sequence that the renderer sends for it.
inline std::string colourParameters(std::uint8_t attribute) {
    const std::string sequence = attributeSequence(attribute);
    return sequence.substr(2, sequence.size() - 3);
}

}  // namespace pelorin::testing
