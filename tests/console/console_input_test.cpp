#include <csignal>
#include <string>

#include "console/console_fixture.h"
#include "errors/numbered_error.h"
#include "platform/stop_request.h"

namespace pelorin {
namespace {

const std::string left("\0\x4B", 2);
const std::string home("\0\x47", 2);
const std::string insert("\0\x52", 2);
const std::string upArrow("\0\x48", 2);

struct InputCase {
    const char* typed;
    const char* value;
};

class ConsoleInputValue : public ConsoleTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(ConsoleInputValue, ReturnsTheValueOfTheTypedLine) {
    keyboard.type(std::string(GetParam().typed) + "\r");
    EXPECT_EQ(console.inputLine(" "), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleInputValue,
                         ::testing::Values(InputCase{"  test  ", "test"},
                                           InputCase{"\"a,b\"", "a,b"}, InputCase{"", ""},
                                           InputCase{"PROG.HEX", "PROG.HEX"}));

TEST_F(ConsoleTest, InputEchoesAfterThePromptAndEndsTheLine) {
    console.setTextWindow(5, 24);
    console.locate(5, 10);
    keyboard.type("abc\r");
    console.inputLine(" ");
    EXPECT_EQ(row(5), std::string(10, ' ') + "abc");
    EXPECT_EQ(cursorRow(), 6);
    EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ConsoleTest, InputWithACommaAsksAgainFromColumn1OfTheNextRow) {
    console.setTextWindow(5, 24);
    console.locate(5, 20);
    keyboard.type("a,b\rok\r");
    EXPECT_EQ(console.inputLine(" "), "ok");
    EXPECT_EQ(row(5), std::string(20, ' ') + "a,b");
    EXPECT_EQ(row(6), "");
    EXPECT_EQ(row(7), "Korrigieren Sie die Eingabe");
    EXPECT_EQ(row(8), " ok");
    EXPECT_EQ(cursorRow(), 9);
    EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ConsoleTest, EditedTextIsShownAsItStands) {
    keyboard.type("abcd");
    keyboard.press(left);
    keyboard.press(left);
    keyboard.type("\x08");
    keyboard.press(insert);
    keyboard.type("XY\r");
    EXPECT_EQ(console.inputLine(" "), "aXYcd");
    EXPECT_EQ(row(1), " aXYcd");
}

TEST_F(ConsoleTest, ShorterTextBlanksTheCellsItNoLongerUses) {
    keyboard.type("abcd\x08\x08\x08\r");
    EXPECT_EQ(console.inputLine(" "), "a");
    EXPECT_EQ(row(1), " a");
}

TEST_F(ConsoleTest, CursorFollowsTheCaretWhileEditing) {
    console.locate(3, 1);
    keyboard.type("abc");
    keyboard.press(home);
    // The input ends here (error 62), leaving the screen as it was during editing.
    EXPECT_THROW(console.inputLine(" "), NumberedError);
    EXPECT_EQ(cursorRow(), 3);
    EXPECT_EQ(cursorColumn(), 2);
}

TEST_F(ConsoleTest, LongInputWrapsAndScrollsOnlyTheWindow) {
    markRowsThenWindow(8, 24);
    console.locate(24, 1);
    const std::string typed = std::string(79, 'a') + std::string(21, 'b');
    keyboard.type(typed + "\r");
    EXPECT_EQ(console.inputLine(" "), typed);
    for (int number = 1; number <= 7; ++number) EXPECT_EQ(row(number), markOf(number));
    EXPECT_EQ(row(22), " " + std::string(79, 'a'));
    EXPECT_EQ(row(23), std::string(21, 'b'));
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(row(25), markOf(25));
    EXPECT_EQ(cursorRow(), 24);
    EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ConsoleTest, InputFillingColumn80EndsOnTheRowDirectlyBelow) {
    console.locate(3, 1);
    keyboard.type(std::string(79, 'a') + "\r");
    console.inputLine(" ");
    EXPECT_EQ(cursorRow(), 4);
    EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ConsoleTest, PromptFillingColumn80PutsTheTypedTextOnTheNextRow) {
    console.locate(3, 80);
    keyboard.type("ab\r");
    EXPECT_EQ(console.inputLine(" "), "ab");
    EXPECT_EQ(row(4), "ab");
    EXPECT_EQ(cursorRow(), 5);
    EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ConsoleTest, ControlCOnAnEmptyLineAfterColumn80WritesOnTheNextRow) {
    console.locate(3, 80);
    keyboard.type("\x03");
    EXPECT_THROW(console.inputLine(" "), LineInterrupted);
    EXPECT_EQ(row(4), "*Unterbrochen*");
}

TEST_F(ConsoleTest, InputShrinkingBackFromASecondRowBlanksIt) {
    console.locate(3, 1);
    keyboard.type(std::string(82, 'a') + "\x08\x08\x08\r");
    console.inputLine(" ");
    EXPECT_EQ(row(3), " " + std::string(79, 'a'));
    EXPECT_EQ(row(4), "");
    EXPECT_EQ(cursorRow(), 4);
}

TEST_F(ConsoleTest, InputOnRow25ContinuesOnTheWindowBottom) {
    markRowsThenWindow(8, 24);
    console.locate(25, 1);
    keyboard.type(std::string(85, 'z') + "\r");
    console.inputLine(" ");
    EXPECT_EQ(row(25), " " + std::string(79, 'z'));
    EXPECT_EQ(row(23), std::string(6, 'z'));
    EXPECT_EQ(row(22), markOf(24));
    EXPECT_EQ(cursorRow(), 24);
}

TEST_F(ConsoleTest, InputRefusesCharactersPast255) {
    keyboard.type(std::string(300, 'x') + "\r");
    EXPECT_EQ(console.inputLine(" "), std::string(255, 'x'));
}

TEST_F(ConsoleTest, ControlCWritesUnterbrochenBehindTheTypedText) {
    console.locate(5, 1);
    keyboard.type("abc");
    keyboard.press(home);
    keyboard.type("\x03");
    EXPECT_THROW(console.inputLine(" "), LineInterrupted);
    EXPECT_EQ(row(5), " abc*Unterbrochen*");
}

TEST_F(ConsoleTest, InputEndingForGoodIsError62) {
    keyboard.type("abc");
    try {
        console.inputLine(" ");
        FAIL() << "no error";
    } catch (const NumberedError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::inputPastEnd);
    }
}

// Keys as scripted, then the stop that a signal turns into.
class SignalledKeyboard : public testing::ScriptedKeyboard {
public:
    explicit SignalledKeyboard(int signal) : signal_(signal) {}
    std::string waitKey() override {
        if (keys.empty()) throw StopRequested{signal_};
        return ScriptedKeyboard::waitKey();
    }

private:
    int signal_;
};

TEST(ConsoleSignal, SigintWhileTypingIsControlC) {
    testing::HeadlessDisplay display;
    SignalledKeyboard keyboard(SIGINT);
    Console console(display, keyboard);
    keyboard.type("ab");
    EXPECT_THROW(console.inputLine(" "), LineInterrupted);
    EXPECT_EQ(testing::rowText(display.last, 1), " ab*Unterbrochen*");
}

// Ctrl-C comes while keys typed before it still wait: the terminal keeps them (NOFLSH).
class InterruptedWithKeysWaiting : public testing::ScriptedKeyboard {
public:
    bool interrupted = false;
    std::string waitKey() override {
        if (!interrupted) {
            interrupted = true;
            throw StopRequested{SIGINT};
        }
        return ScriptedKeyboard::waitKey();
    }
};

TEST(ConsoleSignal, KeysTypedBeforeControlCStandBeforeTheInterruption) {
    testing::HeadlessDisplay display;
    InterruptedWithKeysWaiting keyboard;
    Console console(display, keyboard);
    keyboard.type("ab");
    EXPECT_THROW(console.inputLine(" "), LineInterrupted);
    EXPECT_EQ(testing::rowText(display.last, 1), " ab*Unterbrochen*");
}

TEST(ConsoleSignal, ControlCAfterATypedLineEndStopsTheProgram) {
    testing::HeadlessDisplay display;
    InterruptedWithKeysWaiting keyboard;
    Console console(display, keyboard);
    keyboard.type("ab\rc");
    try {
        console.inputLine(" ");
        FAIL() << "no stop";
    } catch (const StopRequested& stop) {
        EXPECT_EQ(stop.signalNumber, SIGINT);
    }
}

TEST(ConsoleSignal, OtherSignalsWhileTypingStopTheProgram) {
    testing::HeadlessDisplay display;
    SignalledKeyboard keyboard(SIGTERM);
    Console console(display, keyboard);
    try {
        console.inputLine(" ");
        FAIL() << "no stop";
    } catch (const StopRequested& stop) {
        EXPECT_EQ(stop.signalNumber, SIGTERM);
    }
    EXPECT_EQ(testing::rowText(display.last, 1), "");
}

struct AnswerCase {
    const char* key;
    const char* answer;
};

class ConsoleYesNo : public ConsoleTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ConsoleYesNo, IgnoresOtherKeysAndWritesTheAnswerInUpperCase) {
    console.locate(6, 10);
    keyboard.press(upArrow);
    keyboard.type("x\r\xE4");  // \xE4 is the CP437 sigma, which no upper-casing turns into J or N
    keyboard.type(GetParam().key);
    keyboard.type("j");
    EXPECT_EQ(console.askYesNo(), GetParam().answer);
    EXPECT_EQ(row(6), std::string(9, ' ') + GetParam().answer);
    EXPECT_EQ(cursorRow(), 7);
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(keyboard.keys.size(), 1u);  // the key after the answer stays waiting
}

TEST_F(ConsoleTest, YesNoQuestionSleepsUntilAKeyComesInsteadOfPolling) {
    keyboard.typeAfterAPause("x");
    keyboard.typeAfterAPause("n");
    EXPECT_EQ(console.askYesNo(), "N");
    EXPECT_EQ(keyboard.emptyPolls, 0);
    EXPECT_EQ(keyboard.waits, 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleYesNo,
                         ::testing::Values(AnswerCase{"n", "N"}, AnswerCase{"N", "N"},
                                           AnswerCase{"j", "J"}, AnswerCase{"J", "J"}));

}  // namespace
}  // namespace pelorin
