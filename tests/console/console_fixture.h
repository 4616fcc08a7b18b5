#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "fakes/fake_keyboard.h"
#include "fakes/headless_display.h"

namespace pelorin {

// A console on the fakes. Everything is read back from what the display was last shown, so a
// change that was never presented counts as missing.
class ConsoleTest : public ::testing::Test {
protected:
    testing::HeadlessDisplay display;
    testing::ScriptedKeyboard keyboard;
    Console console{display, keyboard};

    // Writes "row N" on every row 1 to 25, so that rows which must not move are recognisable;
    // the window is then rows top to bottom.
    void markRowsThenWindow(std::int16_t top, std::int16_t bottom) {
        console.setTextWindow(1, 25);
        for (std::int16_t row = 1; row <= 25; ++row) {
            console.locate(row, 1);
            console.printText(markOf(row));
        }
        console.setTextWindow(top, bottom);
    }

    static std::string markOf(int row) { return "row " + std::to_string(row); }

    std::string row(int number) const { return testing::rowText(display.last, number); }
    std::vector<std::string> rows() const { return testing::screenText(display.last); }
    int cursorRow() const { return display.last.cursorRow; }
    int cursorColumn() const { return display.last.cursorColumn; }
};

}  // namespace pelorin
