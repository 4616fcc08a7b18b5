#include "control/console.h"

#include "control/numbered_error.h"

namespace pelorin {

Console::Console(Display& display, Keyboard& keyboard) : display_(display), keyboard_(keyboard) {}

void Console::setColors(std::int16_t foreground, std::int16_t background) {
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15)
        throw NumberedError(5);
    attribute_ = static_cast<std::uint8_t>((foreground % 16) + 16 * (background % 8) +
                                           (foreground >= 16 ? 128 : 0));
}

void Console::setTextWindow(std::int16_t top, std::int16_t bottom) {
    if (top < 1 || top > bottom || bottom > 25) throw NumberedError(5);
    windowTop_ = top;
    windowBottom_ = bottom;
    screen_.cursorRow = top;
    screen_.cursorColumn = 1;
}

void Console::clearScreen() {
    for (int row = 1; row <= screenRows; ++row) {
        if ((row < windowTop_ || row > windowBottom_) && row != 25) continue;
        for (int column = 1; column <= screenColumns; ++column)
            screen_.at(row, column) = Cell{' ', attribute_};
    }
    screen_.cursorRow = windowTop_;
    screen_.cursorColumn = 1;
    present();
}

void Console::locate(std::int16_t row, std::int16_t column) {
    screen_.cursorRow = row;
    screen_.cursorColumn = column;
}

std::int16_t Console::cursorRow() const { return static_cast<std::int16_t>(screen_.cursorRow); }

void Console::printText(std::string_view text) {
    for (char character : text) writeCharacter(static_cast<std::uint8_t>(character));
    present();
}

void Console::endLine() {
    lineEnd();
    present();
}

void Console::tabTo(std::int16_t column) {
    while (screen_.cursorColumn < column) writeCharacter(' ');
    present();
}

std::string Console::inputLine(std::string_view prompt) {
    printText(prompt);
    std::string line;
    for (;;) {
        const std::string key = keyboard_.waitKey();
        if (key == "\r") break;
        line += key;
    }
    endLine();
    return line;
}

std::string Console::pollKey() { return keyboard_.pollKey(); }

std::string Console::askYesNo() {
    for (;;) {
        std::string key = pollKey();
        if (key == "j" || key == "J") key = "J";
        if (key == "n" || key == "N") key = "N";
        if (key == "J" || key == "N") {
            printText(key);
            endLine();
            return key;
        }
    }
}

void Console::fatalErrorReport(std::int16_t errorNumber, ErrorPlace) {
    printText(errorText(errorNumber));
    endLine();
}

void Console::finishReport() {}

void Console::writeCharacter(std::uint8_t character) {
    if (screen_.cursorColumn > screenColumns) lineEnd();
    screen_.at(screen_.cursorRow, screen_.cursorColumn) = Cell{character, attribute_};
    ++screen_.cursorColumn;
}

void Console::lineEnd() {
    screen_.cursorColumn = 1;
    if (screen_.cursorRow == windowBottom_) {
        scrollWindow();
    } else {
        ++screen_.cursorRow;
    }
}

void Console::scrollWindow() {
    for (int row = windowTop_; row < windowBottom_; ++row)
        for (int column = 1; column <= screenColumns; ++column)
            screen_.at(row, column) = screen_.at(row + 1, column);
    for (int column = 1; column <= screenColumns; ++column)
        screen_.at(windowBottom_, column) = Cell{' ', attribute_};
}

void Console::present() { display_.present(screen_); }

std::string errorText(std::int16_t) { return "Fehler kann nicht ausgegeben werden"; }

}  // namespace pelorin
