#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>

#include "end_to_end/fault_checks.h"
#include "end_to_end/program_run.h"

namespace pelorin {
namespace {

using testing::RunDirectory;
using testing::TerminalRun;

// The moment of a run at which SIGTERM comes, and how the run is brought there.
struct StopMoment {
    const char* name;
    bool withParameterFile;
    std::vector<std::string> arguments;
    testing::Environment settings;
    std::function<void(TerminalRun&)> reach;
};

void PrintTo(const StopMoment& param, std::ostream* out) {
    *out << param.name;
}

void waitForPortLine(TerminalRun& run) {
    ASSERT_TRUE(run.waitFor("Parallelport LPT 1")) << run.output;
}

void answerEraseQuestionWithN(TerminalRun& run) {
    ASSERT_TRUE(run.waitFor("(J/N)?")) << run.output;
    run.type("n");
}

void waitForProgrammingRun(TerminalRun& run) {
    answerEraseQuestionWithN(run);
    ASSERT_TRUE(run.waitFor("programmieren")) << run.output;
}

// Answering J clears the work area before the terminal program starts.
void startTerminalProgram(TerminalRun& run) {
    answerEraseQuestionWithN(run);
    ASSERT_TRUE(run.waitFor("Terminalprogramm")) << run.output;
    run.type("j");
    ASSERT_TRUE(run.waitUntil([](const testing::TerminalScreen& screen) {
        return !screen.shows("Terminalprogramm");
    })) << run.output;
}

// The run is at its moment, its memory file and trace as the runs below set them: the signal
// ends it at once, with the terminal given back, the device released and the memory file whole.
void expectEndedBy(int signalNumber, TerminalRun& run, const RunDirectory& directory) {
    const auto signalled = std::chrono::steady_clock::now();
    run.signal(signalNumber);
    EXPECT_EQ(run.finish(), 128 + signalNumber) << run.output;
    // Far less than any wait of the run (the calibration's 5 s, a slow write, the terminal
    // program's 30 s) would take if the signal did not cut it short.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(20));

    EXPECT_TRUE(testing::terminalGivenBack(run));
    EXPECT_EQ(testing::lastDataRegisterValue(directory.read("trace.vcd")), 0);
    EXPECT_TRUE(testing::soundHexImage(directory.read("flash.hex"))) << directory.read("flash.hex");
}

testing::Environment withMemoryFileAndTrace(testing::Environment settings) {
    settings["PELORIN_SIM_FLASH"] = "flash.hex";
    settings["PELORIN_TRACE"] = "trace.vcd";
    return settings;
}

class StoppedRun : public ::testing::TestWithParam<StopMoment> {};

TEST_P(StoppedRun, SigtermEndsWith143TerminalGivenBackDeviceReleasedMemoryFileWhole) {
    const StopMoment& moment = GetParam();
    RunDirectory directory;
    if (!moment.withParameterFile) std::filesystem::remove(directory.path() / "Pelorin.par");
    directory.write("flash.hex", testing::fixtureText("pattern.ihx"));

    TerminalRun run(directory, moment.arguments, withMemoryFileAndTrace(moment.settings));
    moment.reach(run);
    if (::testing::Test::HasFatalFailure()) return;
    expectEndedBy(SIGTERM, run, directory);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, StoppedRun,
    ::testing::Values(StopMoment{"calibration", false, {"-lpt1", "blinker"}, {}, waitForPortLine},
                      StopMoment{"programming",
                                 true,
                                 {"blinker"},
                                 {{"PELORIN_SIM_FAULT", "slow"}},
                                 waitForProgrammingRun},
                      StopMoment{"terminalProgram",
                                 true,
                                 {"blinker"},
                                 {{"PELORIN_TERMINAL", "sleep 30"}},
                                 startTerminalProgram}),
    [](const auto& info) { return std::string(info.param.name); });

struct EndingSignal {
    const char* name;
    int number;
};

class EndingSignalMidRun : public ::testing::TestWithParam<EndingSignal> {};

// Every signal whose default would end the program unseen, with the target held in reset, and
// that a handler can take: the run unwinds as for SIGTERM. SIGQUIT and SIGXCPU end it so too,
// without the core file, which after the unwinding would show nothing of the moment it came.
TEST_P(EndingSignalMidRun, ReleasesTheDeviceAndEndsWith128PlusItsNumber) {
    RunDirectory directory;
    directory.write("flash.hex", testing::fixtureText("pattern.ihx"));
    TerminalRun run(directory, {"blinker"},
                    withMemoryFileAndTrace({{"PELORIN_SIM_FAULT", "slow"}}));
    waitForProgrammingRun(run);
    if (::testing::Test::HasFatalFailure()) return;
    expectEndedBy(GetParam().number, run, directory);
    EXPECT_TRUE(run.screen.shows("programmieren")) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndingSignalMidRun,
    ::testing::Values(EndingSignal{"Hup", SIGHUP}, EndingSignal{"Int", SIGINT},
                      EndingSignal{"Quit", SIGQUIT}, EndingSignal{"Usr1", SIGUSR1},
                      EndingSignal{"Usr2", SIGUSR2}, EndingSignal{"Alrm", SIGALRM},
                      EndingSignal{"Term", SIGTERM}, EndingSignal{"Io", SIGIO},
                      EndingSignal{"Xcpu", SIGXCPU}, EndingSignal{"Vtalrm", SIGVTALRM},
                      EndingSignal{"Prof", SIGPROF}, EndingSignal{"Pwr", SIGPWR},
                      EndingSignal{"RtMin", SIGRTMIN}, EndingSignal{"RtMax", SIGRTMAX}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelorin
