#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end/program_run.h"
#include "fakes/file_bytes.h"

namespace pelorin {
namespace {

using testing::RunDirectory;
using testing::runPiped;

const std::string closingQuestionAnsweredNo =
    "      Terminalprogramm  PC <-V24-> \u00B5C  starten (J/N)? N\n";

// Three names too long to be taken use up the answers; the closing question follows.
const std::string namesUsedUp = "toolongname1\ntoolongname2\ntoolongname3\n";

TEST(PipedRunEndToEnd, WritesTheFinalScreenAsPlainUtf8Text) {
    RunDirectory directory;
    const auto run = runPiped(directory, {}, namesUsedUp + "n");
    EXPECT_EQ(run.status, 3) << run.output << run.errors;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "no escape sequence";
    ASSERT_FALSE(run.output.empty());
    EXPECT_EQ(run.output.back(), '\n');
    EXPECT_NE(run.output.find(closingQuestionAnsweredNo), std::string::npos) << run.output;
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        EXPECT_TRUE(line.empty() || line.back() != ' ') << "trailing blanks: [" << line << "]";
        EXPECT_EQ(line.find('\r'), std::string::npos);
    }
    EXPECT_FALSE(line.empty() && run.output.ends_with("\n\n")) << "blank rows at the end";
}

TEST(PipedRunEndToEnd, InputAtItsEndReportsInputPastEndOfFile) {
    RunDirectory directory;
    const auto run = runPiped(directory, {"blinker"}, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("Eingabe nach Dateiende"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
}

TEST(PipedRunEndToEnd, CarriageReturnLineFeedLinesAreAnswersToo) {
    RunDirectory directory;
    const auto run = runPiped(directory, {}, "toolongname1\r\ntoolongname2\r\ntoolongname3\r\nn");
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_NE(run.output.find(closingQuestionAnsweredNo), std::string::npos) << run.output;
}

struct ClosingRun {
    const char* name;
    std::vector<std::string> arguments;
    std::string keys;  // up to the closing question, where the input ends
    int status;
};

void PrintTo(const ClosingRun& param, std::ostream* out) {
    *out << param.name;
}

class InputEndedAtTheClosingQuestion : public ::testing::TestWithParam<ClosingRun> {};

// Every run with its input at an end (cron, CI, </dev/null) ended 1 at the closing question,
// after the work was done: the statuses of --verify and --read, and a programming run's
// success, were lost.
TEST_P(InputEndedAtTheClosingQuestion, AnswersNAndTheRunsStatusStands) {
    RunDirectory directory;
    // The AT89S51's 4 KB are read in half the time of the default part's 8 KB.
    const testing::Environment settings{
        {"PELORIN_DEVICE", "at89s51"},
        {"PELORIN_SIM_FLASH", (directory.path() / "flash.hex").string()},
        {"PELORIN_TERMINAL", "echo ran > marker.txt"}};
    directory.write("changed.hex",
                    testing::sourceFileBytes("tests/end_to_end/fixtures/blinker-changed.hex"));
    directory.write("broken.hex", ":0100000000FE\r\n:00000001FF\r\n");
    ASSERT_EQ(runPiped(directory, {"blinker"}, "jn", settings).status, 0);

    const auto run = runPiped(directory, GetParam().arguments, GetParam().keys, settings);

    EXPECT_EQ(run.status, GetParam().status) << run.output << run.errors;
    EXPECT_NE(run.output.find(closingQuestionAnsweredNo), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Eingabe nach Dateiende"), std::string::npos) << run.output;
    EXPECT_FALSE(directory.holds("marker.txt")) << "no terminal program";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, InputEndedAtTheClosingQuestion,
    ::testing::Values(ClosingRun{"Programmed", {"blinker"}, "n", 0},
                      ClosingRun{"VerifiedEqual", {"--verify", "blinker"}, "", 0},
                      ClosingRun{"VerifiedDifferent", {"--verify", "changed"}, "", 2},
                      ClosingRun{"Read", {"--read=back.hex"}, "", 0},
                      ClosingRun{"NamesUsedUp", {}, namesUsedUp, 3},
                      ClosingRun{"HexFileRefused", {"broken"}, "n", 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Each repeated prompt wiped the message, and a name from the command line never stood on the
// screen: the text at the end did not say which names were missing.
TEST(PipedRunEndToEnd, NamesNotFoundStandAboveTheFinalScreen) {
    RunDirectory directory;
    const auto run = runPiped(directory, {"nosuch"}, "blinkr\nblinker\nnn");
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_EQ(run.output.rfind("     NOSUCH.HEX: Datei nicht gefunden!!\n"
                               "     BLINKR.HEX: Datei nicht gefunden!!\n"
                               "\n\n     Parallelport LPT 1",
                               0),
              0u)
        << run.output;
    EXPECT_NE(run.output.find("     BLINKER.HEX wird gesendet ..."), std::string::npos);
}

struct TerminalAnswer {
    const char* key;
    bool runs;
};

class PipedTerminalQuestion : public ::testing::TestWithParam<TerminalAnswer> {};

TEST_P(PipedTerminalQuestion, RunsTheTerminalProgramOnlyOnJ) {
    RunDirectory directory;
    const auto run = runPiped(directory, {}, namesUsedUp + GetParam().key,
                              {{"PELORIN_TERMINAL", "echo ran > marker.txt"}});
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_EQ(directory.holds("marker.txt"), GetParam().runs);
}

INSTANTIATE_TEST_SUITE_P(Answers, PipedTerminalQuestion,
                         ::testing::Values(TerminalAnswer{"j", true}, TerminalAnswer{"J", true},
                                           TerminalAnswer{"n", false},
                                           TerminalAnswer{"xN", false}));

TEST(PipedRunEndToEnd, MissingTerminalProgramIsSaidOnStandardErrorBelowTheShellsWords) {
    RunDirectory directory;
    const auto run = runPiped(directory, {}, namesUsedUp + "j");
    EXPECT_EQ(run.status, 3) << run.output;
    const std::size_t shellsWords = run.errors.find("term.exe");
    ASSERT_NE(shellsWords, std::string::npos) << run.errors;
    EXPECT_GT(run.errors.find("Terminalprogramm fehlt: PELORIN_TERMINAL="), shellsWords)
        << run.errors;
}

TEST(PipedRunEndToEnd, ClosedOutputDoesNotEndTheProgramUnseen) {
    RunDirectory directory;
    directory.write("keys.txt", namesUsedUp + "n");
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.path().c_str()) != 0) _exit(126);
        const int keys = open("keys.txt", O_RDONLY);
        dup2(keys, 0);
        close(keys);
        dup2(output[1], 1);
        close(output[0]);
        close(output[1]);
        testing::becomeProgram(directory, {}, {});
    }
    close(output[0]);  // nobody reads: the text at the end meets a broken pipe
    close(output[1]);
    EXPECT_EQ(testing::reapWithin(child, std::chrono::steady_clock::now() + testing::runLimit), 3);
}

TEST(PipedRunEndToEnd, RefusedSettingEndsWithStatus1BeforeTheScreenOpens) {
    RunDirectory directory;
    const auto run =
        runPiped(directory, {"blinker"}, "nn", {{"PELORIN_SIM_FAULT", "no-such-fault"}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find("PELORIN_SIM_FAULT"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace pelorin
