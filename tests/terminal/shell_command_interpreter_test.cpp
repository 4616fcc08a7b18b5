#include "terminal/shell_command_interpreter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "errors/numbered_error.h"
#include "fakes/file_bytes.h"
#include "os/signal_fixture.h"
#include "platform/stop_request.h"

namespace pelorin {
namespace {

class RecordingTerminal : public TerminalOwner {
public:
    std::vector<std::string> events;
    void handOver() override { events.push_back("handOver"); }
    void takeBack() override { events.push_back("takeBack"); }
    void serviceSignals() override {}
};

// Runs commands with the program's signal handlers, in a fresh directory.
class ShellRun : public testing::ProgramSignals {
protected:
    void SetUp() override {
        ProgramSignals::SetUp();
        directory_ = std::filesystem::temp_directory_path() /
                     ("pelorin-shell-" + std::to_string(getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override {
        std::filesystem::remove_all(directory_);
        ProgramSignals::TearDown();
    }
    std::string path(const std::string& name) const { return (directory_ / name).string(); }
    std::string contents(const std::string& name) const { return testing::fileBytes(path(name)); }

    RecordingTerminal terminal_;
    std::filesystem::path directory_;
};

TEST_F(ShellRun, RunsTheCommandLineThroughTheShellAndWaitsForIt) {
    ShellCommandInterpreter shell(terminal_, std::nullopt);
    shell.run("sleep 0.2; echo done > '" + path("marker") + "'");
    EXPECT_EQ(contents("marker"), "done\n");
}

TEST_F(ShellRun, ReplacementRunsInsteadOfTheCommandLine) {
    ShellCommandInterpreter shell(terminal_, "echo replaced > '" + path("marker") + "'");
    shell.run("echo original > '" + path("marker") + "'");
    EXPECT_EQ(contents("marker"), "replaced\n");
}

// Standard error goes to a file while the command runs, the program's own line included.
std::string standardErrorOf(ShellCommandInterpreter& shell, const std::string& commandLine,
                            const std::string& path) {
    const int saved = dup(STDERR_FILENO);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, STDERR_FILENO);
    close(file);
    shell.run(commandLine);
    dup2(saved, STDERR_FILENO);
    close(saved);
    return testing::fileBytes(path);
}

const std::string missingLine =
    "Terminalprogramm fehlt: PELORIN_TERMINAL=\"tio /dev/ttyUSB0\" (Gruppe dialout)\n";

TEST_F(ShellRun, MissingCommandIsSaidBelowTheShellsWordsWithHowToNameTheTerminalProgram) {
    ShellCommandInterpreter shell(terminal_, std::nullopt);
    const std::string said = standardErrorOf(shell, "term.exe", path("errors"));
    const std::size_t shellsWords = said.find("term.exe");
    ASSERT_NE(shellsWords, std::string::npos) << said;
    EXPECT_EQ(said.substr(said.size() - missingLine.size()), missingLine) << said;
    EXPECT_LT(shellsWords, said.size() - missingLine.size());
}

TEST_F(ShellRun, CommandThatFailsOtherwiseGetsNoLine) {
    ShellCommandInterpreter shell(terminal_, std::nullopt);
    EXPECT_EQ(standardErrorOf(shell, "echo own words >&2; exit 1", path("errors")), "own words\n");
}

TEST_F(ShellRun, TerminalIsHandedOverForTheCommandAndStaysWithIt) {
    ShellCommandInterpreter shell(terminal_, std::nullopt);
    shell.run("exit 3");
    EXPECT_EQ(terminal_.events, (std::vector<std::string>{"handOver"}));
}

TEST_F(ShellRun, CommandRunsInAProcessGroupOfItsOwn) {
    ShellCommandInterpreter shell(terminal_, std::nullopt);
    shell.run("echo $$ $(cut -d' ' -f5 /proc/$$/stat) > '" + path("group") + "'");
    std::istringstream group(contents("group"));
    pid_t shell_process = 0, groupOfShell = 0;
    group >> shell_process >> groupOfShell;
    EXPECT_EQ(groupOfShell, shell_process);
    EXPECT_NE(groupOfShell, getpgrp());
}

TEST_F(ShellRun, CommandGetsTheDefaultSigpipe) {
    // The program ignores SIGPIPE; a shell that inherited that could not be ended by it.
    ShellCommandInterpreter shell(terminal_, std::nullopt);
    shell.run("kill -PIPE $$; echo survived > '" + path("marker") + "'");
    EXPECT_FALSE(std::filesystem::exists(path("marker")));
}

TEST_F(ShellRun, StopSignalEndsTheCommandAndThenTheProgram) {
    ShellCommandInterpreter shell(terminal_, std::nullopt);
    const auto start = std::chrono::steady_clock::now();
    try {
        shell.run("kill -TERM $PPID; exec sleep 60");
        FAIL() << "no stop";
    } catch (const StopRequested& stop) {
        EXPECT_EQ(stop.signalNumber, SIGTERM);
    }
    // Only a guard: had the command not been ended, it would have run for a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(terminal_.events, (std::vector<std::string>{"handOver"}));
}

// The command's own children are ended with it, also where the command ignores SIGTERM (the
// shell and its sleep, which inherits that): what is left of the group is killed after a grace
// time, so that the program still ends.
struct StopCase {
    const char* name;
    const char* commandStart;
};

class ShellStop : public ShellRun, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ShellStop, StopSignalEndsEveryProcessOfTheCommand) {
    ShellCommandInterpreter shell(terminal_, std::nullopt);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(shell.run(std::string(GetParam().commandStart) + "sleep 60 & echo $! > '" +
                           path("background") + "'; kill -TERM $PPID; wait"),
                 StopRequested);
    // Only a guard: had the command been waited for, it would have run for a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    const pid_t background = std::stoi(contents("background"));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!testing::processEnded(background) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(testing::processEnded(background)) << "the command's own child runs on";
    kill(background, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Commands, ShellStop,
                         ::testing::Values(StopCase{"EndsOnSigterm", ""},
                                           StopCase{"IgnoresSigterm", "trap '' TERM; "}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace pelorin
