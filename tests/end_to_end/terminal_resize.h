#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "end_to_end/program_run.h"

namespace pelorin::testing {

// The program that this test process runs: its one child whose name is pelorin.
inline std::optional<pid_t> runningProgram() {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        pid_t child = 0;
        while (children >> child) {
            std::ifstream name("/proc/" + std::to_string(child) + "/comm");
            std::string command;
            if (name >> command && command == "pelorin") return child;
        }
    }
    return std::nullopt;
}

// Resizes the program's pseudo-terminal as a user dragging its window would: the kernel sends
// SIGWINCH to the program. Since the program then draws everything anew, the replica starts
// afresh at the new size.
inline ::testing::AssertionResult resizeTerminal(TerminalRun& run, int rows, int columns) {
    const std::optional<pid_t> program = runningProgram();
    if (!program) return ::testing::AssertionFailure() << "the program is not running";
    const std::string terminal = "/proc/" + std::to_string(*program) + "/fd/1";
    const int descriptor = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    if (descriptor < 0) return ::testing::AssertionFailure() << "no terminal at " << terminal;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    run.screen = TerminalScreen(rows, columns);
    const int result = ioctl(descriptor, TIOCSWINSZ, &size);
    close(descriptor);
    if (result != 0) return ::testing::AssertionFailure() << "TIOCSWINSZ refused";
    return ::testing::AssertionSuccess();
}

}  // namespace pelorin::testing
