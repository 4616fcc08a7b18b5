#include <gtest/gtest.h>

#include "console/console_fixture.h"

namespace pelorin {
namespace {

struct GoOnCase {
    const char* name;
    const char* keys;
    const char* answer;
};

class ConsoleGoOn : public ConsoleTest, public ::testing::WithParamInterface<GoOnCase> {};

TEST_P(ConsoleGoOn, TakesJNOrEnterForJAndWritesTheAnswer) {
    console.locate(10, 1);
    keyboard.type(GetParam().keys);
    EXPECT_EQ(console.askToGoOn("Weiter? "), GetParam().answer);
    EXPECT_EQ(row(10), std::string("Weiter? ") + GetParam().answer);
    EXPECT_EQ(cursorRow(), 11);
    EXPECT_EQ(cursorColumn(), 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, ConsoleGoOn,
                         ::testing::Values(GoOnCase{"Enter", "\r", "J"},
                                           GoOnCase{"SmallJ", "j", "J"},
                                           GoOnCase{"SmallN", "n", "N"},
                                           GoOnCase{"OtherKeysFirst", "x \x1Bn", "N"},
                                           GoOnCase{"InputEnded", "", "N"},
                                           GoOnCase{"InputEndedAfterOtherKeys", "xy", "N"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A key typed while the last chip was programmed came before the next one was in its socket.
TEST_F(ConsoleTest, GoOnQuestionDropsKeysTypedBeforeItAtTheTerminalOnly) {
    keyboard.isInteractive = true;
    keyboard.type("j");
    console.askToGoOn("Weiter? ");
    EXPECT_EQ(keyboard.discards, 1);

    keyboard.isInteractive = false;
    keyboard.type("j");
    console.askToGoOn("Weiter? ");
    EXPECT_EQ(keyboard.discards, 1) << "a script's answers wait in its pipe";
}

}  // namespace
}  // namespace pelorin
