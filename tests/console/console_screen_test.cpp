#include <functional>
#include <string>

#include "console/console_fixture.h"
#include "errors/numbered_error.h"

namespace pelorin {
namespace {

TEST_F(ConsoleTest, ClearScreenBlanksTheWindowAndRow25AndKeepsTheRowsAbove) {
    markRowsThenWindow(8, 24);
    console.clearScreen();
    for (int number = 1; number <= 7; ++number) EXPECT_EQ(row(number), markOf(number));
    for (int number = 8; number <= 25; ++number) EXPECT_EQ(row(number), "") << "row " << number;
    EXPECT_EQ(cursorRow(), 8);
    EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ConsoleTest, ClearScreenFillsWithTheCurrentAttribute) {
    console.setTextWindow(8, 24);
    console.setColors(15, 1);
    console.clearScreen();
    EXPECT_EQ(display.last.at(7, 1).attribute, 0x07);
    EXPECT_EQ(display.last.at(8, 1).attribute, 0x1F);
    EXPECT_EQ(display.last.at(24, 80).attribute, 0x1F);
    EXPECT_EQ(display.last.at(25, 40).attribute, 0x1F);
}

TEST_F(ConsoleTest, SetTextWindowPutsTheCursorOnItsTopRowWithoutClearing) {
    markRowsThenWindow(1, 24);
    console.locate(12, 30);
    console.setTextWindow(5, 24);
    EXPECT_EQ(row(5), markOf(5));
    EXPECT_EQ(row(12), markOf(12));
    EXPECT_EQ(cursorRow(), 5);
    EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ConsoleTest, LineEndOnTheBottomRowScrollsOnlyTheWindowRows) {
    markRowsThenWindow(8, 24);
    console.setColors(15, 1);
    console.locate(24, 1);
    console.printText("bottom");
    console.endLine();
    for (int number = 1; number <= 7; ++number) EXPECT_EQ(row(number), markOf(number));
    for (int number = 8; number <= 22; ++number) EXPECT_EQ(row(number), markOf(number + 1));
    EXPECT_EQ(row(23), "bottom");
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(display.last.at(24, 1).attribute, 0x1F);
    EXPECT_EQ(row(25), markOf(25));
    EXPECT_EQ(cursorRow(), 24);
    EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ConsoleTest, LineEndAboveTheBottomRowMovesDownWithoutScrolling) {
    markRowsThenWindow(8, 24);
    console.locate(10, 40);
    console.endLine();
    EXPECT_EQ(rows()[8], markOf(9));
    EXPECT_EQ(cursorRow(), 11);
    EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ConsoleTest, LineEndFromRow25GoesToTheWindowBottomAndScrollsTheWindow) {
    markRowsThenWindow(8, 24);
    console.locate(25, 1);
    console.printText("last 1");
    console.endLine();
    EXPECT_EQ(row(25), "last 1");
    EXPECT_EQ(row(23), markOf(24));
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(row(7), markOf(7));
    EXPECT_EQ(cursorRow(), 24);
    EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ConsoleTest, TextRunningPastColumn80OfRow25ContinuesOnTheWindowBottom) {
    console.setTextWindow(8, 24);
    console.locate(25, 79);
    console.printText("ab");  // fits: two columns are left
    EXPECT_EQ(cursorRow(), 25);
    EXPECT_EQ(cursorColumn(), 81);
    console.printText("c");
    EXPECT_EQ(display.last.at(25, 80).character, 'b');
    EXPECT_EQ(display.last.at(24, 1).character, 'c');
    EXPECT_EQ(cursorRow(), 24);
    EXPECT_EQ(cursorColumn(), 2);
}

TEST_F(ConsoleTest, CharacterFillingColumn80LeavesTheCursorInColumn81) {
    console.printText(std::string(80, 'x'));
    EXPECT_EQ(cursorRow(), 1);
    EXPECT_EQ(cursorColumn(), 81);
    EXPECT_EQ(row(2), "");
}

struct CursorRowCase {
    int windowTop, windowBottom, row, column;
    int expected;
};

class ConsoleCursorRow : public ConsoleTest, public ::testing::WithParamInterface<CursorRowCase> {};

// Column 81 is reached by writing up to column 80.
TEST_P(ConsoleCursorRow, NamesTheRowThatTheNextCharacterGoesTo) {
    const CursorRowCase& given = GetParam();
    console.setTextWindow(given.windowTop, given.windowBottom);
    const int startColumn = given.column == 81 ? 80 : given.column;
    console.locate(given.row, startColumn);
    if (given.column == 81) console.printText("x");
    EXPECT_EQ(console.cursorRow(), given.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleCursorRow,
    ::testing::Values(CursorRowCase{8, 24, 10, 5, 10}, CursorRowCase{8, 24, 10, 80, 10},
                      CursorRowCase{8, 24, 10, 81, 11}, CursorRowCase{8, 24, 24, 81, 24},
                      CursorRowCase{8, 24, 25, 81, 24}, CursorRowCase{1, 25, 25, 81, 25}));

struct ItemCase {
    int startColumn;
    std::size_t length;
    int expectedRow, expectedColumn;  // where the item's first character lands
};

class ConsoleItemRule : public ConsoleTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(ConsoleItemRule, StartsAnItemOnTheNextLineWhenItDoesNotFitTheColumnsLeft) {
    const ItemCase& given = GetParam();
    console.locate(5, given.startColumn == 81 ? 80 : given.startColumn);
    if (given.startColumn == 81) console.printText("-");
    console.printText(std::string(given.length, 'i'));
    EXPECT_EQ(display.last.at(given.expectedRow, given.expectedColumn).character, 'i');
    const int before = given.expectedColumn == 1 ? 80 : given.expectedColumn - 1;
    const int beforeRow = given.expectedColumn == 1 ? given.expectedRow - 1 : given.expectedRow;
    EXPECT_NE(display.last.at(beforeRow, before).character, 'i');
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleItemRule,
                         ::testing::Values(ItemCase{71, 10, 5, 71},  // exactly the columns left
                                           ItemCase{71, 11, 6, 1},   // one more
                                           ItemCase{2, 80, 6, 1},    // a whole line from column 2
                                           ItemCase{1, 100, 5, 1},   // longer than a line: split
                                           ItemCase{81, 1, 6, 1}));  // any item from column 81

TEST_F(ConsoleTest, EmptyItemAtColumn81WritesNoLineEnd) {
    console.printText(std::string(80, 'x'));
    console.printText("");
    EXPECT_EQ(cursorRow(), 1);
    EXPECT_EQ(cursorColumn(), 81);
}

TEST_F(ConsoleTest, ItemLongerThanALineWrapsAtColumn80) {
    console.locate(3, 1);
    console.printText(std::string(80, 'a') + "bc");
    EXPECT_EQ(row(3), std::string(80, 'a'));
    EXPECT_EQ(row(4), "bc");
}

struct TabCase {
    int startColumn;
    std::int16_t target;
    int expectedRowStep, expectedColumn;
};

class ConsoleTab : public ConsoleTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(ConsoleTab, MovesToTheTargetColumnOrPastALineEnd) {
    const TabCase& given = GetParam();
    console.locate(5, given.startColumn == 81 ? 80 : given.startColumn);
    if (given.startColumn == 81) console.printText("-");
    console.tabTo(given.target);
    EXPECT_EQ(cursorRow(), 5 + given.expectedRowStep);
    EXPECT_EQ(cursorColumn(), given.expectedColumn);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleTab,
                         ::testing::Values(TabCase{6, 70, 0, 70}, TabCase{1, 8, 0, 8},
                                           TabCase{1, 51, 0, 51}, TabCase{70, 70, 0, 70},
                                           TabCase{75, 70, 1, 70}, TabCase{5, 0, 1, 1},
                                           TabCase{1, -3, 0, 1}, TabCase{5, 81, 1, 1},
                                           TabCase{10, 150, 0, 70}, TabCase{81, 80, 1, 80},
                                           TabCase{81, 1, 1, 1}));

TEST_F(ConsoleTest, TabWritesSpacesOverWhatWasOnTheRow) {
    console.locate(5, 1);
    console.printText(std::string(30, 'x'));
    console.locate(5, 6);
    console.tabTo(20);
    EXPECT_EQ(row(5), "xxxxx" + std::string(14, ' ') + std::string(11, 'x'));
}

TEST_F(ConsoleTest, TabFromPastTheTargetWritesALineEndAndSpacesOnTheNextRow) {
    console.locate(5, 1);
    console.printText(std::string(80, 'x'));
    console.locate(6, 1);
    console.printText(std::string(80, 'y'));
    console.locate(5, 75);
    console.tabTo(70);
    EXPECT_EQ(row(5), std::string(80, 'x'));
    EXPECT_EQ(row(6), std::string(69, ' ') + std::string(11, 'y'));
}

struct RefusedCall {
    const char* name;
    std::function<void(Console&)> call;
};

class ConsoleError5 : public ConsoleTest, public ::testing::WithParamInterface<RefusedCall> {};

TEST_P(ConsoleError5, RefusesAnArgumentOutOfRangeAndChangesNothing) {
    console.setTextWindow(8, 24);
    console.locate(12, 7);
    try {
        GetParam().call(console);
        FAIL() << "no error";
    } catch (const NumberedError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::illegalFunctionCall);
    }
    EXPECT_EQ(console.windowTop(), 8);
    EXPECT_EQ(console.windowBottom(), 24);
    EXPECT_EQ(console.attribute(), 0x07);
    EXPECT_EQ(console.screen().cursorRow, 12);
    EXPECT_EQ(console.screen().cursorColumn, 7);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleError5,
    ::testing::Values(
        RefusedCall{"LocateAboveTheWindow", [](Console& c) { c.locate(5, 6); }},
        RefusedCall{"LocateOnTheRowAboveTheWindow", [](Console& c) { c.locate(7, 1); }},
        RefusedCall{"LocateColumn0", [](Console& c) { c.locate(25, 0); }},
        RefusedCall{"LocateColumn81", [](Console& c) { c.locate(8, 81); }},
        RefusedCall{"LocateRow26", [](Console& c) { c.locate(26, 1); }},
        RefusedCall{"WindowTopBelowBottom", [](Console& c) { c.setTextWindow(5, 4); }},
        RefusedCall{"WindowTop0", [](Console& c) { c.setTextWindow(0, 24); }},
        RefusedCall{"WindowBottom26", [](Console& c) { c.setTextWindow(1, 26); }},
        RefusedCall{"Foreground32", [](Console& c) { c.setColors(32, 0); }},
        RefusedCall{"ForegroundNegative", [](Console& c) { c.setColors(-1, 0); }},
        RefusedCall{"Background16", [](Console& c) { c.setColors(0, 16); }},
        RefusedCall{"BackgroundNegative", [](Console& c) { c.setColors(7, -1); }}),
    [](const ::testing::TestParamInfo<RefusedCall>& info) { return info.param.name; });

TEST_F(ConsoleTest, LocateReachesRow25AndTheWindowEdges) {
    console.setTextWindow(8, 24);
    console.locate(25, 80);
    EXPECT_EQ(cursorRow(), 25);
    console.locate(8, 1);
    console.locate(24, 80);
    EXPECT_EQ(cursorColumn(), 80);
}

struct ColourCase {
    std::int16_t foreground, background;
    std::uint8_t attribute;
};

class ConsoleColours : public ConsoleTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ConsoleColours, LaterOutputCarriesTheAttributeOfTheColours) {
    console.printText("a");
    console.setColors(GetParam().foreground, GetParam().background);
    console.printText("b");
    EXPECT_EQ(display.last.at(1, 1).attribute, 0x07);
    EXPECT_EQ(display.last.at(1, 2).attribute, GetParam().attribute);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleColours,
                         ::testing::Values(ColourCase{7, 0, 0x07}, ColourCase{15, 1, 0x1F},
                                           ColourCase{16, 0, 0x80}, ColourCase{3, 9, 0x13},
                                           ColourCase{31, 15, 0xFF}));

}  // namespace
}  // namespace pelorin
