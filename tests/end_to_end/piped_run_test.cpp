#include <gtest/gtest.h>

#include <sstream>

#include "end_to_end/program_run.h"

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
