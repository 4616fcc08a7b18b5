#include "control/file_dialogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_clock.h"
#include "fakes/fake_keyboard.h"
#include "fakes/headless_display.h"
#include "fakes/memory_files.h"

namespace pelorin {
namespace {

using testing::rowText;

const std::string promptRow = "     INTEL-HEX Datei:         .HEX";
const std::string eraseRow = "      ... vorher den Speicher komplett l\x94schen (J/N)? J";
const std::string missingMessage = "Datei nicht gefunden!!";

// A clock that fails the test instead of letting a pause that never ends hang it.
class BoundedClock : public testing::ScriptedClock {
public:
    float clockSeconds() override {
        if (readings > 100000) throw std::runtime_error("the pause never ended");
        return ScriptedClock::clockSeconds();
    }
};

// Every screen shown, with how often the clock had been read by then, and the lines kept for
// the run's text.
class ScreenHistory : public Display {
public:
    explicit ScreenHistory(const testing::ScriptedClock& clock) : clock_(clock) {}
    struct Frame {
        ScreenState screen;
        long clockReadings;
    };
    std::vector<Frame> frames;
    std::vector<std::string> keptLines;
    void present(const ScreenState& screen) override {
        frames.push_back({screen, clock_.readings});
    }
    void keepLine(std::string_view line) override { keptLines.emplace_back(line); }

    // The first frame whose row shows text from the column on, or nullptr.
    const Frame* firstShowing(int row, int column, const std::string& text) const {
        for (const Frame& frame : frames) {
            const std::string shown = rowText(frame.screen, row);
            const std::size_t start = static_cast<std::size_t>(column - 1);
            if (shown.size() >= start + text.size() && shown.compare(start, text.size(), text) == 0)
                return &frame;
        }
        return nullptr;
    }

private:
    const testing::ScriptedClock& clock_;
};

struct Dialogue {
    BoundedClock clock;
    ScreenHistory display{clock};
    testing::ScriptedKeyboard keyboard;
    testing::MemoryFiles files;
    Console console{display, keyboard};
    RunState state;

    explicit Dialogue(const std::string& keys) {
        keyboard.type(keys);
        clock.step = 0.055f;  // one timer tick per reading
        console.setTextWindow(5, 24);
        console.clearScreen();
    }
    FileDialogueOutcome run() { return selectHexFile(console, files, clock, state); }
    std::string row(int number) const { return rowText(display.frames.back().screen, number); }
};

TEST(FileDialogue, ExistingNameFromTheCommandLineIsShownWithoutAPrompt) {
    Dialogue dialogue("j");
    dialogue.state.hexFileName = "TEST.HEX";
    dialogue.files.files["TEST.HEX"] = "";

    EXPECT_EQ(dialogue.run(), FileDialogueOutcome::load);
    EXPECT_EQ(dialogue.row(5), "     TEST.HEX wird gesendet ...");
    EXPECT_EQ(dialogue.row(6), eraseRow);
    EXPECT_EQ(dialogue.display.firstShowing(5, 6, "INTEL-HEX"), nullptr);
    EXPECT_EQ(dialogue.state.eraseAnswer, "J");
    EXPECT_EQ(dialogue.state.fileNameTries, 0);
}

TEST(FileDialogue, MissingNameFromTheCommandLineIsReportedThenPausedThenAskedFor) {
    Dialogue dialogue("prog\rn");
    dialogue.state.hexFileName = "GONE.HEX";
    dialogue.files.files["prog.hex"] = "";
    // The pause ends at the first reading greater than the first one plus two seconds.
    dialogue.clock.script = {10.0f, 10.5f, 11.0f, 12.0f, 12.01f, 13.0f};

    EXPECT_EQ(dialogue.run(), FileDialogueOutcome::load);
    const auto* message = dialogue.display.firstShowing(5, 38, missingMessage);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->clockReadings, 0);
    const auto* prompt = dialogue.display.firstShowing(5, 1, promptRow);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->clockReadings, 5);
    EXPECT_EQ(rowText(prompt->screen, 5), promptRow);  // the message is wiped
    EXPECT_EQ(dialogue.row(5), "     PROG.HEX wird gesendet ...");
    EXPECT_EQ(dialogue.state.fileNameTries, 1);
    EXPECT_EQ(dialogue.state.eraseAnswer, "N");
    // The name never stood on the screen: the run's text keeps it.
    EXPECT_EQ(dialogue.display.keptLines,
              std::vector<std::string>{"     GONE.HEX: " + missingMessage});
}

TEST(FileDialogue, PauseThatStartsBeforeMidnightEndsTwoSecondsLater) {
    Dialogue dialogue("\r\r\r");
    dialogue.state.hexFileName = "GONE.HEX";
    dialogue.clock.script = {86399.0f, 86399.9f, 0.05f, 0.5f, 1.0f, 1.1f};
    dialogue.clock.step = 0.05f;

    EXPECT_EQ(dialogue.run(), FileDialogueOutcome::usedUpAfterMissingFile);
    const auto* prompt = dialogue.display.firstShowing(5, 1, promptRow);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->clockReadings, 6);
}

// The time passes only while the keyboard sleeps: a pause that spun on the clock would never end.
class SleepingKeyboard : public testing::ScriptedKeyboard {
public:
    explicit SleepingKeyboard(testing::ScriptedClock& clock) : clock_(clock) {}
    int pauses = 0;
    void pauseFor(std::chrono::milliseconds duration) override {
        ++pauses;
        clock_.now += static_cast<float>(duration.count()) / 1000.0f;
        ScriptedKeyboard::pauseFor(duration);
    }

private:
    testing::ScriptedClock& clock_;
};

TEST(FileDialogue, PauseSleepsForTheTimeLeftAndKeysTypedMeanwhileWaitForThePrompt) {
    BoundedClock clock;
    clock.now = 1000.0f;
    SleepingKeyboard keyboard(clock);
    testing::HeadlessDisplay display;
    testing::MemoryFiles files;
    Console console(display, keyboard);
    RunState state;
    state.hexFileName = "GONE.HEX";
    files.files["prog.hex"] = "";
    keyboard.typeAfterAPause("prog\rj");
    console.setTextWindow(5, 24);

    EXPECT_EQ(selectHexFile(console, files, clock, state), FileDialogueOutcome::load);
    EXPECT_EQ(state.hexFileName, "prog.hex");
    EXPECT_LE(keyboard.pauses, 2);
    EXPECT_GE(keyboard.paused, std::chrono::milliseconds(2000));
    EXPECT_LE(keyboard.paused, std::chrono::milliseconds(2010));
    EXPECT_LE(clock.readings, 4);
}

TEST(FileDialogue, TypedNameGetsHexAppendedAndIsShownUpperCased) {
    Dialogue dialogue("test\rj");
    dialogue.files.files["test.hex"] = "";

    EXPECT_EQ(dialogue.run(), FileDialogueOutcome::load);
    EXPECT_NE(dialogue.display.firstShowing(5, 1, promptRow), nullptr);
    EXPECT_EQ(dialogue.state.hexFileName, "test.hex");
    EXPECT_EQ(dialogue.row(5), "     TEST.HEX wird gesendet ...");
    EXPECT_EQ(dialogue.row(6), eraseRow);
    EXPECT_EQ(dialogue.state.fileNameTries, 1);
}

TEST(FileDialogue, TypedNameWithExtensionGetsASecondOne) {
    Dialogue dialogue("test.hex\rj");
    dialogue.files.files["test.hex.hex"] = "";

    EXPECT_EQ(dialogue.run(), FileDialogueOutcome::load);
    EXPECT_EQ(dialogue.row(5), "     TEST.HEX.HEX wird gesendet ...");
}

// The prompt added ".hex" and refused the name as too long; a Linux path is taken as typed.
TEST(FileDialogue, TypedLinuxPathIsTakenAsItIsOfAnyLength) {
    const std::string path = "../" + std::string(90, 'd') + "/Blinker.ihx";
    Dialogue dialogue(path + "\rj");
    dialogue.files.files[path] = "";

    EXPECT_EQ(dialogue.run(), FileDialogueOutcome::load);
    EXPECT_EQ(dialogue.state.hexFileName, path);
    EXPECT_EQ(dialogue.state.fileNameTries, 1);
    EXPECT_EQ(dialogue.row(5),
              "     ../" + std::string(39, 'd') + ".../Blinker.ihx wird gesendet ...");
    EXPECT_EQ(dialogue.row(5).size(), 80u);
    // The typed line ran on over rows 6 and 7: nothing of it is left beside the question.
    EXPECT_EQ(dialogue.row(6), eraseRow);
    EXPECT_EQ(dialogue.row(7), "");
}

TEST(FileDialogue, MissingLinuxPathIsKeptAsTyped) {
    Dialogue dialogue("fw/Gone.ihx\rfw/App.ihx\rn");
    dialogue.files.files["fw/App.ihx"] = "";

    EXPECT_EQ(dialogue.run(), FileDialogueOutcome::load);
    EXPECT_EQ(dialogue.display.keptLines,
              std::vector<std::string>{"     fw/Gone.ihx: " + missingMessage});
    EXPECT_EQ(dialogue.row(5), "     fw/App.ihx wird gesendet ...");
}

TEST(FileDialogue, NameOfWrongLengthIsAskedForAgainWithoutAMessageAndTheThirdIsUsed) {
    Dialogue dialogue("\rabcdefghi\rprog\rj");
    dialogue.files.files["prog.hex"] = "";

    EXPECT_EQ(dialogue.run(), FileDialogueOutcome::load);
    EXPECT_EQ(dialogue.display.firstShowing(5, 38, missingMessage), nullptr);
    EXPECT_TRUE(dialogue.display.keptLines.empty());
    EXPECT_EQ(dialogue.state.fileNameTries, 3);
    EXPECT_EQ(dialogue.row(5), "     PROG.HEX wird gesendet ...");
}

TEST(FileDialogue, ThreeAnswersOfWrongLengthGiveUpWithoutOpeningAnything) {
    Dialogue dialogue("\r\rabcdefghi\rprog\r");

    EXPECT_EQ(dialogue.run(), FileDialogueOutcome::usedUp);
    EXPECT_EQ(dialogue.state.fileNameTries, 3);
    EXPECT_EQ(dialogue.keyboard.keys.size(), 5u);  // "prog" and Enter were never asked for
}

TEST(FileDialogue, ThreeMissingNamesGiveUpWithoutAFourthPrompt) {
    Dialogue dialogue("aaa\rbbb\rccc\rddd\r");
    dialogue.files.files["ddd.hex"] = "";

    EXPECT_EQ(dialogue.run(), FileDialogueOutcome::usedUpAfterMissingFile);
    EXPECT_EQ(dialogue.state.fileNameTries, 3);
    EXPECT_EQ(dialogue.keyboard.keys.size(), 4u);
    EXPECT_EQ(dialogue.display.keptLines,
              (std::vector<std::string>{"     AAA.HEX: " + missingMessage,
                                        "     BBB.HEX: " + missingMessage,
                                        "     CCC.HEX: " + missingMessage}));
}

TEST(FileDialogue, MissingNameThenWrongLengthsGiveUpWithTheHandlerStillInstalled) {
    Dialogue dialogue("gone\r\r\r");

    EXPECT_EQ(dialogue.run(), FileDialogueOutcome::usedUpAfterMissingFile);
}

TEST(FileDialogue, OtherOpenFailureIsPassedOverAndTheEraseQuestionAsked) {
    Dialogue dialogue("j");
    dialogue.state.hexFileName = "C:\\NOWHERE\\PROG.HEX";
    dialogue.files.failOpen["C:\\NOWHERE\\PROG.HEX"] = ErrorNumber::pathNotFound;

    EXPECT_EQ(dialogue.run(), FileDialogueOutcome::load);
    EXPECT_EQ(dialogue.display.firstShowing(5, 38, missingMessage), nullptr);
    EXPECT_EQ(dialogue.row(5), "     C:\\NOWHERE\\PROG.HEX wird gesendet ...");
    EXPECT_EQ(dialogue.row(6), eraseRow);
}

TEST(FileDialogue, EraseQuestionIgnoresOtherKeysAndStoresTheAnswerUpperCase) {
    Dialogue dialogue("");
    dialogue.keyboard.press(std::string("\0\x48", 2));
    dialogue.keyboard.type("x\rn");
    dialogue.state.hexFileName = "TEST.HEX";
    dialogue.files.files["TEST.HEX"] = "";

    EXPECT_EQ(dialogue.run(), FileDialogueOutcome::load);
    EXPECT_EQ(dialogue.state.eraseAnswer, "N");
    EXPECT_EQ(dialogue.row(6), "      ... vorher den Speicher komplett l\x94schen (J/N)? N");
}

}  // namespace
}  // namespace pelorin
