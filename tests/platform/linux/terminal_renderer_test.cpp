#include "platform/linux/terminal_renderer.h"

#include <gtest/gtest.h>

#include <regex>

namespace pelorin {
namespace {

ScreenState filledScreen(std::uint8_t character, std::uint8_t attribute) {
    ScreenState screen;
    for (Cell& cell : screen.cells) cell = {character, attribute};
    return screen;
}

// A renderer that has drawn a blank white-on-black screen with the cursor at the top left.
struct DrawnRenderer : ::testing::Test {
    TerminalRenderer renderer;
    ScreenState screen;
    void SetUp() override { renderer.render(screen); }
};

TEST_F(DrawnRenderer, WritesOnlyTheChangedCellsWithTheirColourAndTheCursor) {
    screen.at(3, 6) = {'A', 0x1F};
    screen.at(3, 7) = {0x84, 0x1F};
    screen.cursorRow = 5;
    screen.cursorColumn = 1;
    EXPECT_EQ(renderer.render(screen), "\x1b[3;6H\x1b[0;97;44mA\xC3\xA4\x1b[5;1H");
}

TEST_F(DrawnRenderer, RewritesAShortGapOfUnchangedCellsInsteadOfJumping) {
    screen.at(3, 6) = {'A', 0x07};
    screen.at(3, 8) = {'B', 0x07};
    screen.at(3, 30) = {'C', 0x07};
    screen.cursorRow = 3;
    screen.cursorColumn = 31;
    EXPECT_EQ(renderer.render(screen), "\x1b[3;6HA B\x1b[3;30HC");
}

TEST_F(DrawnRenderer, JumpsOverAGapInAnotherColour) {
    screen.at(3, 7) = {' ', 0x1F};
    renderer.render(screen);
    screen.at(3, 6) = {'A', 0x07};
    screen.at(3, 8) = {'B', 0x07};
    screen.cursorRow = 3;
    screen.cursorColumn = 9;
    EXPECT_EQ(renderer.render(screen), "\x1b[3;6H\x1b[0;37;40mA\x1b[3;8HB");
}

TEST_F(DrawnRenderer, WritesNothingWhenNothingChanged) {
    EXPECT_EQ(renderer.render(screen), "");
}

TEST_F(DrawnRenderer, LeavesTheCursorAfterTheLastCellWhenItStandsThere) {
    screen.at(1, 1) = {'J', 0x07};
    screen.cursorColumn = 2;
    EXPECT_EQ(renderer.render(screen), "J");
}

TEST_F(DrawnRenderer, ShowsControlCodesAsTheirGlyphs) {
    screen.at(1, 1) = {0x01, 0x07};
    screen.at(1, 2) = {0x7F, 0x07};
    screen.cursorColumn = 3;
    EXPECT_EQ(renderer.render(screen), "\u263A\u2302");
}

TEST_F(DrawnRenderer, ShowsCodeZeroAsABlank) {
    screen.at(1, 1) = {'x', 0x07};
    renderer.render(screen);
    screen.at(1, 1) = {0x00, 0x07};
    EXPECT_EQ(renderer.render(screen), " \x1b[1;1H");
}

TEST_F(DrawnRenderer, ColumnEightyOneShowsTheCursorInColumnEighty) {
    screen.cursorRow = 4;
    screen.cursorColumn = 81;
    EXPECT_EQ(renderer.render(screen), "\x1b[4;80H");
}

TEST(TerminalRenderer, FirstRenderClearsTheTerminalAndDrawsEveryCell) {
    TerminalRenderer renderer;
    const std::string out = renderer.render(filledScreen('x', 0x1F));
    EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
    EXPECT_EQ(std::count(out.begin(), out.end(), 'x'), screenRows * screenColumns);
}

TEST(TerminalRenderer, SmallTerminalGetsOnlyTheCellsThatFit) {
    TerminalRenderer renderer({10, 40});
    ScreenState screen = filledScreen('x', 0x1F);
    screen.cursorRow = 20;
    const std::string out = renderer.render(screen);
    EXPECT_EQ(std::count(out.begin(), out.end(), 'x'), 10 * 40);
    const std::regex cursorMove("\x1b\\[(\\d+);(\\d+)H");
    for (auto move = std::sregex_iterator(out.begin(), out.end(), cursorMove);
         move != std::sregex_iterator(); ++move) {
        EXPECT_LE(std::stoi((*move)[1]), 10);
        EXPECT_LE(std::stoi((*move)[2]), 40);
    }
    EXPECT_NE(out.find("\x1b[?25l"), std::string::npos) << "the cursor is outside: hidden";
}

TEST(TerminalRenderer, ScreenIsDrawnWholeAgainOnceTheTerminalFits) {
    TerminalRenderer renderer({10, 40});
    const ScreenState screen = filledScreen('x', 0x1F);
    renderer.render(screen);
    renderer.redrawAll({30, 100});
    const std::string out = renderer.render(screen);
    EXPECT_EQ(std::count(out.begin(), out.end(), 'x'), screenRows * screenColumns);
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

TEST(TerminalRenderer, LeavingPutsTheShellBelowTheLastRowWithText) {
    TerminalRenderer renderer({40, 100});
    ScreenState screen = filledScreen(' ', 0x1F);
    screen.at(12, 7) = {'N', 0x1F};
    EXPECT_EQ(renderer.leave(screen), "\x1b[0m\x1b[?25h\x1b[13;1H\x1b[J");
}

TEST(TerminalRenderer, LeavingAFullScreenOnAShortTerminalScrollsOneLine) {
    TerminalRenderer renderer({25, 80});
    const ScreenState screen = filledScreen('x', 0x1F);
    EXPECT_EQ(renderer.leave(screen), "\x1b[0m\x1b[?25h\x1b[25;1H\r\n\x1b[J");
}

}  // namespace
}  // namespace pelorin
