#include "platform/linux/shell_command_interpreter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "errors/numbered_error.h"
#include "platform/linux/signal_fixture.h"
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
    std::string contents(const std::string& name) const {
        std::ifstream file(path(name));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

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

TEST_F(ShellRun, MissingCommandIsTheShellsAffair) {
    ShellCommandInterpreter shell(terminal_, std::nullopt);
    EXPECT_NO_THROW(shell.run("term.exe 2>/dev/null"));
}

TEST_F(ShellRun, TerminalIsHandedOverForTheCommandAndTakenBack) {
    ShellCommandInterpreter shell(terminal_, std::nullopt);
    shell.run("exit 3");
    EXPECT_EQ(terminal_.events, (std::vector<std::string>{"handOver", "takeBack"}));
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
    EXPECT_EQ(terminal_.events, (std::vector<std::string>{"handOver", "takeBack"}));
}

}  // namespace
}  // namespace pelorin
