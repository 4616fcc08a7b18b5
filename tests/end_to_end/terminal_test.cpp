#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "end_to_end/program_run.h"
#include "os/signal_fixture.h"

namespace pelorin {
namespace {

using testing::RunDirectory;
using testing::TerminalRun;
using testing::TerminalScreen;

// As shown on the screen: a row's trailing blanks are not part of its text.
const std::string closingQuestion = "      Terminalprogramm  PC <-V24-> \u00B5C  starten (J/N)?";

std::string shownRows(const TerminalScreen& screen) {
    std::string rows;
    for (int row = 1; row <= 25; ++row) rows += screen.row(row) + "|\n";
    return rows;
}

// The answers for the erase question and the closing question, typed when each is shown.
void answerBothQuestions(TerminalRun& run, const std::string& closingAnswer) {
    ASSERT_TRUE(run.waitFor("(J/N)?")) << run.output;
    run.type("n");
    ASSERT_TRUE(run.waitFor(closingQuestion)) << shownRows(run.screen);
    run.type(closingAnswer);
}

bool restoredForTheShell(const termios& modes) {
    return (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0;
}

// After the last colour of the screen, the colours are reset and the cursor is shown again.
void expectColoursResetAndCursorShown(const std::string& output) {
    const std::size_t lastScreenColour = output.rfind("\x1b[0;97;44m");
    ASSERT_NE(lastScreenColour, std::string::npos);
    EXPECT_NE(output.find("\x1b[0m", lastScreenColour), std::string::npos);
    EXPECT_NE(output.find("\x1b[?25h", lastScreenColour), std::string::npos);
}

TEST(TerminalRunEndToEnd, DrawsTheScreenInUtf8BrightWhiteOnBlueAndRestoresTheTerminal) {
    RunDirectory directory;
    TerminalRun run(directory, {"blinker"});
    answerBothQuestions(run, "n");
    ASSERT_TRUE(run.waitFor(closingQuestion + " N"));
    const int status = run.finish();
    EXPECT_GE(status, 0) << run.output;

    EXPECT_EQ(run.screen.row(3).rfind("     Parallelport LPT 1", 0), 0u) << run.screen.row(3);
    EXPECT_NE(run.screen.row(6).find("l\u00F6schen (J/N)? N"), std::string::npos)
        << run.screen.row(6);
    EXPECT_EQ(run.screen.at(3, 6).colours, "0;97;44");
    EXPECT_EQ(run.output.find("\x1b[?1049h"), std::string::npos) << "no alternate screen";
    expectColoursResetAndCursorShown(run.output);
    EXPECT_TRUE(restoredForTheShell(run.modesAtEnd));
    EXPECT_TRUE(run.screen.cursorShown());
}

struct StopCase {
    int signalNumber;
    int status;
};

class StopSignalAtAQuestion : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopSignalAtAQuestion, EndsWith128PlusTheSignalAndRestoresTheTerminal) {
    RunDirectory directory;
    TerminalRun run(directory, {"blinker"});
    ASSERT_TRUE(run.waitFor("(J/N)?")) << run.output;
    run.signal(GetParam().signalNumber);
    EXPECT_EQ(run.finish(), GetParam().status);
    expectColoursResetAndCursorShown(run.output);
    EXPECT_TRUE(restoredForTheShell(run.modesAtEnd));
    EXPECT_TRUE(run.screen.shows("(J/N)?")) << "the screen stays";
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalAtAQuestion,
                         ::testing::Values(StopCase{SIGTERM, 143}, StopCase{SIGHUP, 129},
                                           StopCase{SIGINT, 130}));

TEST(TerminalRunEndToEnd, TerminalProgramRunsInTheNormalModeAndWhatItLeavesStays) {
    RunDirectory directory;
    TerminalRun run(directory, {"blinker"},
                    {{"PELORIN_TERMINAL", "stty -a > modes.txt; echo child-was-here"}});
    answerBothQuestions(run, "j");
    const int status = run.finish();
    EXPECT_GE(status, 0) << run.output;
    const std::string modes = directory.read("modes.txt");
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
    const std::size_t childOutput = run.output.find("child-was-here");
    ASSERT_NE(childOutput, std::string::npos);
    EXPECT_GT(run.output.rfind("\x1b[0m", childOutput), run.output.rfind("\x1b[0;", childOutput))
        << "colours reset for the child";
    // Nothing is drawn after the child: its text stays where the cleared work area began, under
    // the header.
    EXPECT_EQ(run.output.substr(childOutput), "child-was-here\r\n");
    EXPECT_EQ(run.screen.row(8), "child-was-here");
    EXPECT_TRUE(run.screen.shows("Parallelport LPT 1"));
    EXPECT_TRUE(restoredForTheShell(run.modesAtEnd));
}

TEST(TerminalRunEndToEnd, MissingTerminalProgramIsSaidWithHowToNameOne) {
    RunDirectory directory;
    TerminalRun run(directory, {"blinker"});
    answerBothQuestions(run, "j");
    EXPECT_GE(run.finish(), 0) << run.output;
    EXPECT_TRUE(run.screen.shows("term.exe")) << shownRows(run.screen);
    EXPECT_TRUE(run.screen.shows(
        "Terminalprogramm fehlt: PELORIN_TERMINAL=\"tio /dev/ttyUSB0\" (Gruppe dialout)"))
        << shownRows(run.screen);
}

// The terminal program holds the terminal: its keys and Ctrl-C reach it, not the program, which
// ends normally once it returns.
TEST(TerminalRunEndToEnd, TerminalProgramGetsTheKeysAndCtrlC) {
    RunDirectory directory;
    TerminalRun run(directory, {"blinker"},
                    {{"PELORIN_TERMINAL",
                      "trap 'echo got-ctrl-c; exit 0' INT; echo ready; read line; echo got-$line; "
                      "while :; do sleep 0.05; done"}});
    answerBothQuestions(run, "j");
    ASSERT_TRUE(run.waitFor("ready")) << shownRows(run.screen);
    run.type("hello\r");
    ASSERT_TRUE(run.waitFor("got-hello")) << shownRows(run.screen);
    run.type("\x03");
    ASSERT_TRUE(run.waitFor("got-ctrl-c")) << shownRows(run.screen);
    const int status = run.finish();
    EXPECT_GE(status, 0) << run.output;
    EXPECT_NE(status, 130) << "the program itself saw no Ctrl-C";
}

// The run's process becomes a small job-control shell: the program runs in a process group of
// its own that holds the terminal, and each time it stops, the shell says so on the terminal and
// continues it in the foreground as `fg` would. It ends with the program's status. Unlike the
// test process, this shell is in the program's session, so the kernel lets the program stop.
void underJobControl() {
    const pid_t program = fork();
    if (program == 0) {
        setpgid(0, 0);
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(STDIN_FILENO, getpid());
        signal(SIGTTOU, SIG_DFL);
        return;
    }
    setpgid(program, program);
    signal(SIGTTOU, SIG_IGN);
    for (;;) {
        int status = 0;
        if (waitpid(program, &status, WUNTRACED) < 0) _exit(125);
        if (!WIFSTOPPED(status)) _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
        tcsetpgrp(STDIN_FILENO, getpgrp());
        constexpr std::string_view said = "[pelorin stopped]\r\n";
        if (write(STDOUT_FILENO, said.data(), said.size()) < 0) _exit(125);
        tcsetpgrp(STDIN_FILENO, program);
        kill(-program, SIGCONT);
    }
}

int timesStopped(const std::string& output) {
    int stops = 0;
    for (std::size_t at = output.find("[pelorin stopped]"); at != std::string::npos;
         at = output.find("[pelorin stopped]", at + 1))
        ++stops;
    return stops;
}

struct JobStopCase {
    const char* name;
    std::string terminalProgram;
    std::string keys;  // typed when the terminal program is ready
};

void PrintTo(const JobStopCase& given, std::ostream* out) {
    *out << given.name;
}

class StopWhileTheTerminalProgramRuns : public ::testing::TestWithParam<JobStopCase> {};

// Ctrl-Z stops the terminal program's group, and the program stops with it as a job; a stop of
// the program alone leaves the terminal program to read from the background. Either way one fg
// of the program brings both back, with the terminal program reading its keys.
TEST_P(StopWhileTheTerminalProgramRuns, OneContinueOfTheProgramBringsBothBack) {
    RunDirectory directory;
    TerminalRun run(directory, {"blinker"}, {{"PELORIN_TERMINAL", GetParam().terminalProgram}}, 25,
                    80, underJobControl);
    answerBothQuestions(run, "j");
    ASSERT_TRUE(run.waitFor("ready")) << shownRows(run.screen);
    run.type(GetParam().keys);
    ASSERT_TRUE(run.waitFor("[pelorin stopped]")) << shownRows(run.screen);
    ASSERT_TRUE(run.waitFor("reading")) << shownRows(run.screen);
    run.type("x\r");
    ASSERT_TRUE(run.waitFor("got-x")) << shownRows(run.screen);
    EXPECT_GE(run.finish(), 0) << run.output;
    EXPECT_EQ(timesStopped(run.output), 1) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StopWhileTheTerminalProgramRuns,
    ::testing::Values(
        JobStopCase{"ctrlZ", "echo ready; read line; echo reading; read line; echo got-$line",
                    "\x1a\r"},
        JobStopCase{"programAlone",
                    "echo ready; kill -TSTP $PPID; sleep 0.5; echo reading; read line; "
                    "echo got-$line",
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The program under job control: the shell's only child.
pid_t programUnderJobControl(const TerminalRun& run) {
    const std::string shell = std::to_string(run.processId());
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    pid_t program = 0;
    children >> program;
    return program;
}

struct ContinuedStopCase {
    const char* name;
    bool withParameterFile;
    std::vector<std::string> arguments;
    testing::Environment settings;
    const char* shownWhileBusy;  // the program draws nothing and reads no key meanwhile
    bool eraseQuestionFollows;
};

void PrintTo(const ContinuedStopCase& given, std::ostream* out) {
    *out << given.name;
}

class StopContinuedAtOnce : public ::testing::TestWithParam<ContinuedStopCase> {};

// Ctrl-Z's SIGTSTP is acted on where the program next draws or reads a key. A SIGCONT that came
// before that has undone it, as a continue undoes a stop the kernel still holds: the run goes on
// unstopped, and a SIGTERM at its next question ends it at once.
TEST_P(StopContinuedAtOnce, NeverStopsTheRunLaterAndSigtermEndsItAtOnce) {
    RunDirectory directory;
    if (!GetParam().withParameterFile) std::filesystem::remove(directory.path() / "Pelorin.par");
    TerminalRun run(directory, GetParam().arguments, GetParam().settings, 25, 80, underJobControl);
    if (GetParam().eraseQuestionFollows) {
        ASSERT_TRUE(run.waitFor(GetParam().shownWhileBusy)) << shownRows(run.screen);
    } else {
        ASSERT_TRUE(run.waitFor("(J/N)?")) << shownRows(run.screen);
        run.type("n");
        ASSERT_TRUE(run.waitFor(GetParam().shownWhileBusy)) << shownRows(run.screen);
    }
    const pid_t program = programUnderJobControl(run);
    ASSERT_GT(program, 0);
    // What is drawn right after the text waited for (the first row's label after the
    // programming heading) is drawn before the quiet part begins: a stop taken meanwhile would
    // be acted on there. The quiet part (the calibration's five seconds, the slow byte's second
    // of polling) outlasts this wait many times.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Apart by a moment, so that the handler has taken the stop before the continue comes: the
    // kernel drops a stop signal still pending when a continue is sent.
    kill(program, SIGTSTP);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(program, SIGCONT);
    if (GetParam().eraseQuestionFollows) {
        ASSERT_TRUE(run.waitFor("(J/N)?")) << shownRows(run.screen);
        run.type("n");
    }
    ASSERT_TRUE(run.waitFor(closingQuestion)) << shownRows(run.screen);
    const auto signalled = std::chrono::steady_clock::now();
    kill(program, SIGTERM);
    EXPECT_EQ(run.finish(), 128 + SIGTERM) << run.output;
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
    EXPECT_EQ(timesStopped(run.output), 0) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Moments, StopContinuedAtOnce,
                         ::testing::Values(ContinuedStopCase{"calibration",
                                                             false,
                                                             {"-lpt1", "blinker"},
                                                             {},
                                                             "Parallelport LPT 1",
                                                             true},
                                           ContinuedStopCase{"programming",
                                                             true,
                                                             {"blinker"},
                                                             {{"PELORIN_SIM_FAULT", "slow"}},
                                                             "programmieren",
                                                             false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The command's own children run in its process group, which the stop reaches as a whole.
TEST(TerminalRunEndToEnd, StopSignalWhileTheTerminalProgramRunsEndsItsWholeGroup) {
    RunDirectory directory;
    TerminalRun run(directory, {"blinker"},
                    {{"PELORIN_TERMINAL", "sleep 60 & echo $! > background.pid; wait"}});
    answerBothQuestions(run, "j");
    ASSERT_TRUE(run.waitUntil(
        [&directory](const TerminalScreen&) { return !directory.read("background.pid").empty(); }));
    run.signal(SIGTERM);
    EXPECT_EQ(run.finish(), 143);
    const pid_t background = std::stoi(directory.read("background.pid"));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!testing::processEnded(background) && std::chrono::steady_clock::now() < limit)
        usleep(10'000);
    EXPECT_TRUE(testing::processEnded(background)) << "the terminal program's child runs on";
    kill(background, SIGKILL);
}

TEST(TerminalRunEndToEnd, SmallTerminalShowsWhatFitsAndTheRunGoesOn) {
    RunDirectory directory;
    TerminalRun run(directory, {"blinker"}, {}, 10, 40);
    ASSERT_TRUE(run.waitUntil([](const TerminalScreen& screen) {
        return screen.row(6).find("(J/N)?") != std::string::npos ||
               screen.row(3).find("Parallelport") != std::string::npos;
    })) << run.output;
    run.type("nn");
    const int status = run.finish();
    EXPECT_GE(status, 0) << run.output;
    EXPECT_EQ(run.screen.row(3), "     Parallelport LPT 1 (hex/dez) : 378");
}

TEST(TerminalRunEndToEnd, ScreenIsDrawnWholeOnceTheResizedTerminalFits) {
    RunDirectory directory;
    TerminalRun run(directory, {"blinker"}, {}, 10, 40);
    ASSERT_TRUE(run.waitFor("Parallelport LPT 1")) << shownRows(run.screen);
    EXPECT_FALSE(run.screen.shows("Zeitbasis:")) << "column 51 lies outside";
    run.resize(25, 80);
    EXPECT_TRUE(run.waitFor("Zeitbasis:")) << shownRows(run.screen);
    EXPECT_TRUE(run.waitFor("l\u00F6schen (J/N)?")) << shownRows(run.screen);
    run.type("nn");
    EXPECT_GE(run.finish(), 0);
}

TEST(TerminalRunEndToEnd, CtrlCAtAQuestionEndsWith130) {
    RunDirectory directory;
    TerminalRun run(directory, {"blinker"});
    ASSERT_TRUE(run.waitFor("(J/N)?")) << run.output;
    run.type("\x03");
    EXPECT_EQ(run.finish(), 130);
    EXPECT_TRUE(restoredForTheShell(run.modesAtEnd));
}

TEST(TerminalRunEndToEnd, CtrlBackslashIsOnlyAKey) {
    RunDirectory directory;
    TerminalRun run(directory, {"blinker"});
    ASSERT_TRUE(run.waitFor("(J/N)?")) << run.output;
    run.type("\x1c");
    answerBothQuestions(run, "n");
    EXPECT_GE(run.finish(), 0);
}

TEST(TerminalRunEndToEnd, CtrlCWhileTypingANameInterruptsTheLineAndWaitsForAKey) {
    RunDirectory directory;
    TerminalRun run(directory, {});
    ASSERT_TRUE(run.waitFor("INTEL-HEX Datei:")) << shownRows(run.screen);
    run.type("ab\x03");
    ASSERT_TRUE(run.waitFor("*Unterbrochen*")) << shownRows(run.screen);
    EXPECT_EQ(run.finish("x"), 1);
    EXPECT_TRUE(restoredForTheShell(run.modesAtEnd));
}

// The keys and Ctrl-C come while the program is stopped, so that the terminal holds the keys
// when Ctrl-C comes: it keeps them, and the line shows them before the interruption.
TEST(TerminalRunEndToEnd, KeysTypedJustBeforeCtrlCStayInTheInterruptedLine) {
    RunDirectory directory;
    TerminalRun run(directory, {});
    ASSERT_TRUE(run.waitFor("INTEL-HEX Datei:")) << shownRows(run.screen);
    run.signal(SIGSTOP);
    run.type("ab\x03");
    run.signal(SIGCONT);
    ASSERT_TRUE(run.waitFor("*Unterbrochen*")) << shownRows(run.screen);
    EXPECT_TRUE(run.screen.shows("ab*Unterbrochen*")) << shownRows(run.screen);
    EXPECT_EQ(run.finish("x"), 1);
}

struct NameCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string typed;  // at the prompt, when no argument names the file
};

void PrintTo(const NameCase& given, std::ostream* out) {
    *out << given.name;
}

class UmlautName : public ::testing::TestWithParam<NameCase> {};

// The file's name on the disk is UTF-8 in capitals; the name given is in small letters.
TEST_P(UmlautName, FindsTheFileWhetherTypedOrOnTheCommandLine) {
    RunDirectory directory;
    directory.write("T\u00C4ST.HEX", directory.read("blinker.hex"));
    TerminalRun run(directory, GetParam().arguments);
    if (!GetParam().typed.empty()) {
        ASSERT_TRUE(run.waitFor("INTEL-HEX Datei:")) << shownRows(run.screen);
        run.type(GetParam().typed);
    }
    ASSERT_TRUE(run.waitFor("(J/N)?")) << shownRows(run.screen);
    EXPECT_TRUE(run.screen.shows("T\u00E4ST.HEX wird gesendet")) << shownRows(run.screen);
    run.type("nn");
    EXPECT_GE(run.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Names, UmlautName,
                         ::testing::Values(NameCase{"commandLine", {"t\u00E4st"}, ""},
                                           NameCase{"prompt", {}, "t\u00E4st\r"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelorin
