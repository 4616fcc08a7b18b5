#include "console/console.h"

#include "console/value_text.h"
#include "errors/numbered_error.h"

namespace pelorin {
namespace {

// Row 25 lies below the start-up window; only locate reaches it and every clear blanks it.
constexpr int lastRow = screenRows;
constexpr int columnPastEnd = screenColumns + 1;

}  // namespace

Console::Console(Display& display, Keyboard& keyboard) : display_(display), keyboard_(keyboard) {}

void Console::setColors(int foreground, int background) {
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15)
        throw NumberedError(ErrorNumber::illegalFunctionCall, siteSetColors);
    // Background colours 8-15 have no bit of their own: the top attribute bit means blinking.
    attribute_ = static_cast<std::uint8_t>((foreground % 16) + 16 * (background % 8) +
                                           (foreground >= 16 ? 128 : 0));
}

void Console::setTextWindow(int top, int bottom) {
    if (top < 1 || top > bottom || bottom > lastRow)
        throw NumberedError(ErrorNumber::illegalFunctionCall, siteSetTextWindow);
    windowTop_ = top;
    windowBottom_ = bottom;
    screen_.cursorRow = top;
    screen_.cursorColumn = 1;
    present();
}

void Console::clearScreen() {
    for (int row = windowTop_; row <= windowBottom_; ++row) blankRow(row);
    blankRow(lastRow);
    screen_.cursorRow = windowTop_;
    screen_.cursorColumn = 1;
    present();
}

void Console::locate(int row, int column) {
    const bool rowAllowed = (row >= windowTop_ && row <= windowBottom_) || row == lastRow;
    if (!rowAllowed || column < 1 || column > screenColumns)
        throw NumberedError(ErrorNumber::illegalFunctionCall, siteLocate);
    screen_.cursorRow = row;
    screen_.cursorColumn = column;
    present();
}

int Console::cursorRow() const {
    if (screen_.cursorColumn == columnPastEnd) return rowAfterLineEnd();
    return screen_.cursorRow;
}

void Console::replaceRowFrom(int row, int column, std::string_view text) {
    if (row < 1 || row > lastRow || column < 1 || column > screenColumns)
        throw NumberedError(ErrorNumber::illegalFunctionCall, siteLocate);
    for (int place = column; place <= screenColumns; ++place) {
        const std::size_t index = static_cast<std::size_t>(place - column);
        const char character = index < text.size() ? text[index] : ' ';
        screen_.at(row, place) = Cell{static_cast<std::uint8_t>(character), attribute_};
    }
    present();
}

void Console::printText(std::string_view text) {
    const std::size_t columnsLeft = static_cast<std::size_t>(columnPastEnd - screen_.cursorColumn);
    if (text.size() > columnsLeft && screen_.cursorColumn != 1) lineEnd();
    for (char character : text) writeCharacter(static_cast<std::uint8_t>(character));
    present();
}

void Console::endLine() {
    lineEnd();
    present();
}

void Console::tabTo(int column) {
    const int target = column < 1 ? 1 : (column - 1) % screenColumns + 1;
    if (screen_.cursorColumn > target) lineEnd();
    while (screen_.cursorColumn < target) writeCharacter(' ');
    present();
}

// Where the PC polled in a busy loop, the question sleeps until a key comes: the same keys in
// the same order, without a core kept busy.
std::string Console::waitKey() {
    return keyboard_.waitKey();
}

std::string Console::askYesNo(std::string_view answerAtInputEnd) {
    for (;;) {
        const std::string answer = upperCase(keyOr(answerAtInputEnd));
        if (answer == "J" || answer == "N") {
            printText(answer);
            endLine();
            return answer;
        }
    }
}

std::string Console::keyOr(std::string_view answerAtInputEnd) {
    try {
        return waitKey();
    } catch (const NumberedError& error) {
        if (error.number() != ErrorNumber::inputPastEnd || answerAtInputEnd.empty()) throw;
        return std::string(answerAtInputEnd);
    }
}

void Console::keepLine(std::string_view line) {
    display_.keepLine(line);
}

void Console::pauseFor(std::chrono::milliseconds duration) {
    keyboard_.pauseFor(duration);
}

void Console::writeCharacter(std::uint8_t character) {
    if (screen_.cursorColumn == columnPastEnd) lineEnd();
    screen_.at(screen_.cursorRow, screen_.cursorColumn) = Cell{character, attribute_};
    ++screen_.cursorColumn;
}

void Console::lineEnd() {
    const bool scrolls = screen_.cursorRow >= windowBottom_;
    screen_.cursorRow = rowAfterLineEnd();
    screen_.cursorColumn = 1;
    if (scrolls) scrollRows(windowTop_, windowBottom_);
}

// On the window's bottom row, and on row 25 below it, a line end stays on (or goes to) the
// bottom row, which the window's scrolling then blanks.
int Console::rowAfterLineEnd() const {
    return screen_.cursorRow >= windowBottom_ ? windowBottom_ : screen_.cursorRow + 1;
}

void Console::scrollRows(int top, int bottom) {
    for (int row = top; row < bottom; ++row)
        for (int column = 1; column <= screenColumns; ++column)
            screen_.at(row, column) = screen_.at(row + 1, column);
    blankRow(bottom);
}

void Console::blankRow(int row) {
    for (int column = 1; column <= screenColumns; ++column)
        screen_.at(row, column) = Cell{' ', attribute_};
}

void Console::present() {
    display_.present(screen_);
}

}  // namespace pelorin
