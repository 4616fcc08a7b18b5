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

class StoppedRun : public ::testing::TestWithParam<StopMoment> {};

TEST_P(StoppedRun, SigtermEndsWith143TerminalGivenBackDeviceReleasedMemoryFileWhole) {
    const StopMoment& moment = GetParam();
    RunDirectory directory;
    if (!moment.withParameterFile) std::filesystem::remove(directory.path() / "Pelorin.par");
    directory.write("flash.hex", testing::fixtureText("pattern.ihx"));
    testing::Environment settings = moment.settings;
    settings["PELORIN_SIM_FLASH"] = "flash.hex";
    settings["PELORIN_TRACE"] = "trace.vcd";

    TerminalRun run(directory, moment.arguments, settings);
    moment.reach(run);
    if (::testing::Test::HasFatalFailure()) return;
    const auto signalled = std::chrono::steady_clock::now();
    run.signal(SIGTERM);
    EXPECT_EQ(run.finish(), 143) << run.output;
    // Far less than any wait of the run (the calibration's 5 s, a slow write, the terminal
    // program's 30 s) would take if the signal did not cut it short.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(20));

    EXPECT_TRUE(testing::terminalGivenBack(run));
    EXPECT_EQ(testing::lastDataRegisterValue(directory.read("trace.vcd")), 0);
    EXPECT_TRUE(testing::soundHexImage(directory.read("flash.hex"))) << directory.read("flash.hex");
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

}  // namespace
}  // namespace pelorin
