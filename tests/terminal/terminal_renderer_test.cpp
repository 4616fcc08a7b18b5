#include "terminal/terminal_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

#include "fakes/terminal_screen.h"
#include "util/cp437.h"

namespace pelorin {
namespace {

using testing::colourParameters;
using testing::TerminalScreen;

ScreenState filledScreen(std::uint8_t character, std::uint8_t attribute) {
    ScreenState screen;
    for (Cell& cell : screen.cells) cell = {character, attribute};
    return screen;
}

// Where the terminal shows something else than the screen's cell, or "" when it shows the cells
// that fit and blanks around them, and the cursor in its place or hidden when it lies outside.
std::string differences(const TerminalScreen& terminal, const ScreenState& screen,
                        TerminalSize size) {
    std::string found;
    for (int row = 1; row <= screenRows; ++row)
        for (int column = 1; column <= screenColumns; ++column) {
            const bool fits = row <= size.rows && column <= size.columns;
            const Cell& cell = screen.at(row, column);
            const std::string character = fits ? screenGlyph(cell.character) : " ";
            const TerminalScreen::Cell& shown = terminal.at(row, column);
            if (shown.character != character ||
                (fits && shown.colours != colourParameters(cell.attribute)))
                found += "cell " + std::to_string(row) + "," + std::to_string(column) + " shows '" +
                         shown.character + "' in " + shown.colours + "\n";
        }
    const int cursorColumn = std::min(screen.cursorColumn, screenColumns);
    const bool cursorFits = screen.cursorRow <= size.rows && cursorColumn <= size.columns;
    if (terminal.cursorShown() != cursorFits) found += "cursor visibility\n";
    if (cursorFits && (terminal.cursorRow() != screen.cursorRow ||
                       std::min(terminal.cursorColumn(), screenColumns) != cursorColumn))
        found += "cursor at " + std::to_string(terminal.cursorRow()) + "," +
                 std::to_string(terminal.cursorColumn()) + "\n";
    return found;
}

// A terminal of 80 x 25 that shows what one renderer drew on it.
struct DrawnTerminal {
    TerminalRenderer renderer;
    TerminalScreen terminal{screenRows, screenColumns};
    std::size_t bytesSent = 0;

    void draw(const ScreenState& screen) {
        const std::string bytes = renderer.render(screen);
        bytesSent = bytes.size();
        terminal.feed(bytes);
    }
};

struct ChangeCase {
    const char* name;
    std::function<void(ScreenState&)> change;
    std::size_t mostBytes;  // a whole screen takes more than 2000
};

void PrintTo(const ChangeCase& given, std::ostream* out) {
    *out << given.name;
}

class SmallChange : public ::testing::TestWithParam<ChangeCase> {};

// From a drawn screen of white on black (as at the start) with a bright white on blue cell in
// row 3, column 7, one change: the terminal shows the new screen, for the bytes of the change.
TEST_P(SmallChange, IsShownWhole) {
    DrawnTerminal drawn;
    ScreenState screen;
    screen.at(3, 7) = {' ', 0x1F};
    drawn.draw(screen);
    GetParam().change(screen);
    drawn.draw(screen);
    EXPECT_EQ(differences(drawn.terminal, screen, {}), "");
    EXPECT_LE(drawn.bytesSent, GetParam().mostBytes);
}

INSTANTIATE_TEST_SUITE_P(Changes, SmallChange,
                         ::testing::Values(ChangeCase{"nothing", [](ScreenState&) {}, 0},
                                           ChangeCase{"twoCellsInANewColourAndTheCursor",
                                                      [](ScreenState& screen) {
                                                          screen.at(8, 6) = {'A', 0x1F};
                                                          screen.at(8, 7) = {0x84, 0x1F};  // \u00E4
                                                          screen.cursorRow = 10;
                                                      },
                                                      32},
                                           ChangeCase{"cellsWithShortGapsAndALongOne",
                                                      [](ScreenState& screen) {
                                                          screen.at(9, 6) = {'A', 0x07};
                                                          screen.at(9, 8) = {'B', 0x07};
                                                          screen.at(9, 30) = {'C', 0x07};
                                                          screen.cursorRow = 9;
                                                          screen.cursorColumn = 31;
                                                      },
                                                      20},
                                           ChangeCase{"aGapInAnotherColourKeepsItsColour",
                                                      [](ScreenState& screen) {
                                                          screen.at(3, 6) = {'A', 0x07};
                                                          screen.at(3, 8) = {'B', 0x07};
                                                          screen.cursorRow = 3;
                                                          screen.cursorColumn = 9;
                                                      },
                                                      24},
                                           ChangeCase{"aCharacterWithTheCursorStandingBehindIt",
                                                      [](ScreenState& screen) {
                                                          screen.at(1, 1) = {'J', 0x07};
                                                          screen.cursorColumn = 2;
                                                      },
                                                      1},
                                           ChangeCase{"controlCodesAsTheirGlyphs",
                                                      [](ScreenState& screen) {
                                                          screen.at(1, 1) = {0x01, 0x07};  // \u263A
                                                          screen.at(1, 2) = {0x7F, 0x07};  // \u2302
                                                          screen.cursorColumn = 3;
                                                      },
                                                      6},
                                           ChangeCase{"codeZeroAsABlank",
                                                      [](ScreenState& screen) {
                                                          screen.at(1, 1) = {0x00, 0x07};
                                                          screen.cursorColumn = 2;
                                                      },
                                                      1},
                                           ChangeCase{"column81ShowsTheCursorInColumn80",
                                                      [](ScreenState& screen) {
                                                          screen.cursorRow = 4;
                                                          screen.cursorColumn = 81;
                                                      },
                                                      7},
                                           ChangeCase{"theLastCellOfTheScreen",
                                                      [](ScreenState& screen) {
                                                          screen.at(25, 80) = {'Z', 0x1F};
                                                          screen.cursorRow = 24;
                                                      },
                                                      32}),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) {
                             return info.param.name;
                         });

TEST(TerminalRenderer, CodeZeroOverACharacterBlanksIt) {
    DrawnTerminal drawn;
    ScreenState screen;
    screen.at(1, 1) = {'x', 0x07};
    drawn.draw(screen);
    screen.at(1, 1) = {0x00, 0x07};
    drawn.draw(screen);
    EXPECT_EQ(drawn.terminal.row(1), "");
    EXPECT_EQ(differences(drawn.terminal, screen, {}), "");
}

// Whatever the terminal showed before is gone, also outside the 80 x 25 cells that are drawn.
TEST(TerminalRenderer, FirstRenderClearsTheTerminalAndDrawsEveryCell) {
    TerminalScreen terminal(30, 100);
    for (int row = 1; row <= 30; ++row) terminal.feed(std::string(100, '#') + "\r\n");
    TerminalRenderer renderer({30, 100});
    const ScreenState screen = filledScreen('x', 0x1F);
    terminal.feed(renderer.render(screen));
    EXPECT_EQ(differences(terminal, screen, {30, 100}), "");
    EXPECT_EQ(terminal.row(26), "");
    EXPECT_EQ(terminal.row(1), std::string(80, 'x'));
}

// The terminal model is larger than the terminal, so a cell or cursor drawn outside would show.
TEST(TerminalRenderer, SmallTerminalGetsOnlyTheCellsThatFitAndTheCursorOutsideIsHidden) {
    const TerminalSize size{10, 40};
    TerminalRenderer renderer(size);
    TerminalScreen terminal(screenRows, screenColumns);
    ScreenState screen = filledScreen('x', 0x1F);
    screen.cursorRow = 20;
    terminal.feed(renderer.render(screen));
    EXPECT_EQ(differences(terminal, screen, size), "");
    EXPECT_EQ(terminal.row(10), std::string(40, 'x'));
    EXPECT_EQ(terminal.row(11), "");
    EXPECT_FALSE(terminal.cursorShown());
}

TEST(TerminalRenderer, ScreenIsDrawnWholeAgainOnceTheTerminalFits) {
    TerminalRenderer renderer({10, 40});
    const ScreenState screen = filledScreen('x', 0x1F);
    renderer.render(screen);
    TerminalScreen terminal(30, 100);
    renderer.redrawAll({30, 100});
    terminal.feed(renderer.render(screen));
    EXPECT_EQ(differences(terminal, screen, {30, 100}), "");
}

struct AttributeCase {
    std::uint8_t attribute;
    const char* sequence;
};

class AttributeColours : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(AttributeColours, AreTheAnsiColoursOfThePcColours) {
    EXPECT_EQ(attributeSequence(GetParam().attribute), GetParam().sequence);
}

INSTANTIATE_TEST_SUITE_P(Attributes, AttributeColours,
                         ::testing::Values(AttributeCase{0x1F,
                                                         "\x1b[0;97;44m"},  // bright white on blue
                                           AttributeCase{0x07, "\x1b[0;37;40m"},  // white on black
                                           AttributeCase{0x4E, "\x1b[0;93;41m"},  // yellow on red
                                           AttributeCase{0x31, "\x1b[0;34;46m"},  // blue on cyan
                                           AttributeCase{0x62, "\x1b[0;32;43m"},  // green on brown
                                           AttributeCase{0x9F, "\x1b[0;5;97;44m"},  // blinking
                                           AttributeCase{0xF0, "\x1b[0;5;30;47m"}));

// The shell goes on below the text, in its own colours, with the cursor shown.
TEST(TerminalRenderer, LeavingPutsTheShellBelowTheLastRowWithText) {
    TerminalRenderer renderer({40, 100});
    TerminalScreen terminal(40, 100);
    ScreenState screen = filledScreen(' ', 0x1F);
    screen.at(12, 7) = {'N', 0x1F};
    screen.cursorRow = 20;
    terminal.feed(renderer.render(screen));
    terminal.feed(renderer.leave(screen));
    EXPECT_EQ(terminal.row(12), "      N");
    EXPECT_EQ(terminal.at(12, 1).colours, colourParameters(0x1F));
    EXPECT_EQ(terminal.cursorRow(), 13);
    EXPECT_EQ(terminal.cursorColumn(), 1);
    EXPECT_TRUE(terminal.cursorShown());
    EXPECT_EQ(terminal.at(13, 1).colours, "0");
    EXPECT_EQ(terminal.at(25, 80).colours, "0");
}

TEST(TerminalRenderer, LeavingAFullScreenOnAShortTerminalScrollsOneLine) {
    TerminalRenderer renderer({25, 80});
    TerminalScreen terminal(25, 80);
    ScreenState screen = filledScreen('x', 0x1F);
    screen.at(25, 1) = {'L', 0x1F};
    terminal.feed(renderer.render(screen));
    terminal.feed(renderer.leave(screen));
    EXPECT_EQ(terminal.row(24), "L" + std::string(79, 'x'));
    EXPECT_EQ(terminal.row(25), "");
    EXPECT_EQ(terminal.cursorRow(), 25);
    EXPECT_EQ(terminal.cursorColumn(), 1);
}

}  // namespace
}  // namespace pelorin
