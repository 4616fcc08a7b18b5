#include <algorithm>
#include <csignal>
#include <deque>
#include <vector>

#include "console/console.h"
#include "console/line_editor.h"
#include "errors/numbered_error.h"
#include "platform/stop_request.h"

namespace pelorin {

// Where the typed line stands on the screen. It starts where the prompt left the cursor and runs
// on over following rows, which a line end from the window's bottom row first scrolls up, so
// each screen row of the line is tracked and moved with the scrolling. A row scrolled out above
// the window is lost (0) and no longer drawn.
struct Console::TypedLine {
    int firstColumn;
    std::vector<int> rows;
    std::size_t shownLength = 0;

    struct Place {
        std::size_t rowIndex;
        int column;
    };

    Place placeOf(std::size_t position) const {
        const std::size_t offset = static_cast<std::size_t>(firstColumn - 1) + position;
        return {offset / screenColumns, static_cast<int>(offset % screenColumns) + 1};
    }

    int rowFor(Console& console, std::size_t rowIndex) {
        while (rows.size() <= rowIndex) addRow(console);
        return rows[rowIndex];
    }

    void addRow(Console& console) {
        const int last = rows.back();
        if (last < console.windowBottom_) {
            rows.push_back(last + 1);
            return;
        }
        console.scrollRows(console.windowTop_, console.windowBottom_);
        for (int& row : rows) {
            const bool inWindow = row >= console.windowTop_ && row <= console.windowBottom_;
            if (inWindow) row = row == console.windowTop_ ? 0 : row - 1;
        }
        rows.push_back(console.windowBottom_);
    }

    // Draws the text and blanks the cells that a longer text had used before.
    void show(Console& console, const std::string& text) {
        for (std::size_t position = 0; position < std::max(text.size(), shownLength); ++position) {
            const Place place = placeOf(position);
            const int row = rowFor(console, place.rowIndex);
            const char character = position < text.size() ? text[position] : ' ';
            if (row != 0)
                console.screen_.at(row, place.column) =
                    Cell{static_cast<std::uint8_t>(character), console.attribute_};
        }
        shownLength = text.size();
    }

    // The cursor on the character at position, or behind the text when position is its end:
    // in column 81 when the text filled its last row, as after any other write.
    void placeCursor(Console& console, std::size_t position, std::size_t length) {
        Place place = placeOf(position);
        if (position == length && place.column == 1 && place.rowIndex > 0)
            place = {place.rowIndex - 1, screenColumns + 1};
        const int row = rowFor(console, place.rowIndex);
        console.screen_.cursorRow = row == 0 ? console.windowTop_ : row;
        console.screen_.cursorColumn = place.column;
    }
};

std::string Console::inputLine(std::string_view prompt) {
    for (;;) {
        printText(prompt);
        const TypedValue typed = takeTypedValue(typeLine());
        if (typed.complete) return typed.value;
        endLine();
        printText("Korrigieren Sie die Eingabe");
        endLine();
    }
}

std::string Console::typeLine() {
    LineEditor editor;
    TypedLine typed{screen_.cursorColumn, {screen_.cursorRow}};
    std::deque<std::string> keys;
    for (;;) {
        if (keys.empty()) keys = nextKeys();
        const LineEditor::Outcome outcome = editor.apply(keys.front());
        keys.pop_front();
        if (outcome != LineEditor::Outcome::editing) {
            typed.placeCursor(*this, editor.text().size(), editor.text().size());
            if (outcome == LineEditor::Outcome::interrupted) {
                printText("*Unterbrochen*");
                throw LineInterrupted{};
            }
            // A Ctrl-C typed after the line's end stops the program, as at any other wait.
            if (!keys.empty()) throw StopRequested{SIGINT};
            endLine();
            return editor.text();
        }
        typed.show(*this, editor.text());
        typed.placeCursor(*this, editor.caret(), editor.text().size());
        present();
    }
}

// The terminal turns Ctrl-C into SIGINT; while a line is typed it means the key itself. The
// keys typed before it may still be waiting: they come first, so that the line they typed is
// the one interrupted.
std::deque<std::string> Console::nextKeys() {
    try {
        return {keyboard_.waitKey()};
    } catch (const StopRequested& stop) {
        if (stop.signalNumber != SIGINT) throw;
    }
    std::deque<std::string> keys = keysWaiting();
    keys.push_back("\x03");
    return keys;
}

std::deque<std::string> Console::keysWaiting() {
    std::deque<std::string> keys;
    try {
        for (std::string key = keyboard_.pollKey(); !key.empty(); key = keyboard_.pollKey())
            keys.push_back(key);
    } catch (const NumberedError& error) {
        // Input that has ended holds no more keys.
        if (error.number() != ErrorNumber::inputPastEnd) throw;
    }
    return keys;
}

}  // namespace pelorin
