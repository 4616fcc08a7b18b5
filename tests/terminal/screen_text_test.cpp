#include "terminal/screen_text.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

void put(ScreenState& screen, int row, int column, std::string_view text) {
    for (const char character : text)
        screen.at(row, column++).character = static_cast<std::uint8_t>(character);
}

TEST(ScreenText, HoldsTheRowsUpToTheLastUsedOneWithoutTrailingBlanks) {
    ScreenState screen;
    put(screen, 3, 6, "Parallelport LPT 1");
    put(screen, 5, 1,
        "  Z\x84hler \xE6"
        "C  ");
    EXPECT_EQ(screenDumpText(screen),
              "\n\n     Parallelport LPT 1\n\n  Z\xC3\xA4hler \xC2\xB5"
              "C\n");
}

TEST(ScreenText, OfABlankScreenIsEmpty) {
    EXPECT_EQ(screenDumpText(ScreenState{}), "");
}

TEST(ScreenText, TreatsCodeZeroAsBlankAndKeepsTheLastColumn) {
    ScreenState screen;
    put(screen, 25, 79,
        "\x01"
        "x");
    screen.at(24, 1).character = 0;
    EXPECT_EQ(screenDumpText(screen), std::string(24, '\n') + std::string(78, ' ') + "\u263Ax\n");
}

}  // namespace
}  // namespace pelorin
