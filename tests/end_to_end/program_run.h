#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakes/file_bytes.h"
#include "fakes/memory_files.h"
#include "fakes/terminal_screen.h"
#include "os/real_time_clock.h"
#include "setup/parameter_file.h"
#include "setup/time_base.h"

namespace pelorin::testing {

// Only a guard against a program that hangs; a run takes a second or two.
inline constexpr std::chrono::seconds runLimit{60};

// The calibration count of this machine, found once by the program's own probe: the median of
// a few probes, and a third more, so that the probe of every run confirms it (it takes a count
// up to twice its own) and every wait is long enough for the simulated device.
inline std::int32_t machineCalibrationCount() {
    static const std::int32_t count = [] {
        RealTimeClock clock;
        std::vector<std::int32_t> probes;
        for (int probe = 0; probe < 5; ++probe) probes.push_back(probeCalibrationCount(clock));
        std::sort(probes.begin(), probes.end());
        return static_cast<std::int32_t>(probes[probes.size() / 2] * 4.0 / 3.0);
    }();
    return count;
}

// A parameter file for LPT1 with this machine's count, as the program writes it.
inline const std::string& machineParameterFile() {
    static const std::string file = [] {
        MemoryFiles files;
        RunState state;
        state.lptNumber = 1;
        state.calibrationCount = machineCalibrationCount();
        writeParameterFile(files, state);
        return files.files.at("Pelorin.par");
    }();
    return file;
}

inline bool othersMayEnterEverythingAbove(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    for (fs::path directory = file.parent_path(); directory != directory.root_path();
         directory = directory.parent_path())
        if ((fs::status(directory).permissions() & fs::perms::others_exec) == fs::perms::none)
            return false;
    return true;
}

// The built program where any user may start it. A build below a directory that only its owner
// may enter (a clone in a directory from mktemp -d) can't be started by the user nobody that
// some runs become; a copy in a directory of its own then serves, made once by the test and
// removed at its end.
inline std::filesystem::path startableProgram() {
    namespace fs = std::filesystem;
    struct Copy {
        fs::path directory;
        ~Copy() {
            if (!directory.empty()) fs::remove_all(directory);
        }
    };
    static Copy copy;
    static const fs::path program = [] {
        const fs::path built = fs::canonical(PELORIN_BINARY);
        if (othersMayEnterEverythingAbove(built)) return built;
        copy.directory =
            fs::temp_directory_path() / ("pelorin-program-" + std::to_string(getpid()));
        fs::create_directories(copy.directory);
        fs::permissions(copy.directory, fs::perms::owner_all | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read |
                                            fs::perms::others_exec);
        fs::copy_file(built, copy.directory / built.filename(),
                      fs::copy_options::overwrite_existing);
        return copy.directory / built.filename();
    }();
    return program;
}

// A fresh current directory for one run of the built program, with a valid parameter file in
// it, so that the run skips the five-second calibration.
class RunDirectory {
public:
    RunDirectory() {
        path_ = std::filesystem::temp_directory_path() /
                ("pelorin-run-" + std::to_string(getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        write("Pelorin.par", machineParameterFile());
        std::filesystem::copy_file(
            std::filesystem::path(PELORIN_SOURCE_DIR) / "examples/blinker.hex",
            path_ / "blinker.hex");
    }
    ~RunDirectory() { std::filesystem::remove_all(path_); }

    const std::filesystem::path& path() const { return path_; }
    // Found in the test process, so that a copy is made once and removed at its end.
    const std::filesystem::path& program() const { return program_; }
    bool holds(const std::string& name) const { return std::filesystem::exists(path_ / name); }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const { return fileBytes(path_ / name); }

private:
    static int& counter() {
        static int next = 0;
        return next;
    }
    std::filesystem::path path_;
    std::filesystem::path program_ = startableProgram();
};

using Environment = std::map<std::string, std::string>;

// The program's settings that the test binary's own environment may hold.
inline void forgetProgramSettings() {
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.starts_with("PELORIN_")) names.push_back(text.substr(0, text.find('=')));
    }
    for (const std::string& name : names) unsetenv(name.c_str());
}

// What the child does to its own process before it becomes the program (a view of the machine
// of its own, another user); it ends the child with a message on standard error when it can't.
using ChildSetup = std::function<void()>;

// The current (child) process in the directory, with the simulated board and only the
// settings given.
inline void enterRunDirectory(const RunDirectory& directory, const Environment& settings) {
    if (chdir(directory.path().c_str()) != 0) _exit(126);
    forgetProgramSettings();
    setenv("PELORIN_PORT", "sim", 1);
    for (const auto& [name, value] : settings) setenv(name.c_str(), value.c_str(), 1);
}

// Becomes the program in the current (child) process: in the directory, with the simulated
// board and only the settings given. Never returns.
[[noreturn]] inline void becomeProgram(const RunDirectory& directory,
                                       const std::vector<std::string>& arguments,
                                       const Environment& settings, const ChildSetup& setup = {}) {
    if (setup) setup();
    enterRunDirectory(directory, settings);
    const std::string program = directory.program();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

// A child setup that becomes the program (without arguments) under strace instead, which
// injects a fault into a system call (strace -e inject=..., such as a delay that holds the run at
// a moment of its choice). Nothing when strace is not installed.
inline std::optional<ChildSetup> underStrace(const RunDirectory& directory,
                                             const Environment& settings,
                                             const std::string& injection) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) return std::nullopt;
    const std::string program = directory.program();
    return [&directory, settings, injection, program] {
        enterRunDirectory(directory, settings);
        // A sanitized program's leak check can't run under ptrace.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        const std::string inject = "inject=" + injection;
        const char* arguments[] = {"strace",        "-o",   "/dev/null", "-e", inject.c_str(),
                                   program.c_str(), nullptr};
        execvp("strace", const_cast<char* const*>(arguments));
        _exit(127);
    };
}

// The exit status, or minus the signal that killed the program.
inline int exitStatusOf(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -WTERMSIG(waitStatus);
}

// Waits for the child; kills it when it outlives the guard.
inline int reapWithin(pid_t child, std::chrono::steady_clock::time_point limit) {
    int waitStatus = 0;
    while (waitpid(child, &waitStatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            kill(child, SIGKILL);
            waitpid(child, &waitStatus, 0);
            ADD_FAILURE() << "the program did not end";
            break;
        }
        usleep(10'000);
    }
    return exitStatusOf(waitStatus);
}

struct PipedRun {
    int status = 0;
    std::string output;
    // Each line as the program said it: one it broke at a blank to keep within 80 columns is
    // joined again. The lines as printed are printedErrors.
    std::string errors;
    std::string printedErrors;
};

// The columns of the text's widest line, a UTF-8 character a column.
inline std::size_t widestLine(const std::string& text) {
    std::size_t widest = 0;
    std::size_t columns = 0;
    for (const char byte : text) {
        if (byte == '\n') {
            columns = 0;
        } else if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) {  // not a follower
            widest = std::max(widest, ++columns);
        }
    }
    return widest;
}

// The diagnostics' continuation lines begin under the text, after "pelorin: ".
inline std::string joinedDiagnostics(const std::string& printed) {
    const std::string continuation = "\n" + std::string(std::string("pelorin: ").size(), ' ');
    std::string joined = printed;
    for (std::size_t at; (at = joined.find(continuation)) != std::string::npos;)
        joined.replace(at, continuation.size(), " ");
    return joined;
}

// Runs the program with the input on a pipe and standard output and error on pipes.
inline PipedRun runPiped(const RunDirectory& directory, const std::vector<std::string>& arguments,
                         const std::string& input, const Environment& settings = {},
                         const ChildSetup& setup = {}) {
    int inputPipe[2], outputPipe[2], errorPipe[2];
    if (pipe(inputPipe) != 0 || pipe(outputPipe) != 0 || pipe(errorPipe) != 0) {
        ADD_FAILURE() << "no pipes";
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(inputPipe[0], 0);
        dup2(outputPipe[1], 1);
        dup2(errorPipe[1], 2);
        for (const int end :
             {inputPipe[0], inputPipe[1], outputPipe[0], outputPipe[1], errorPipe[0], errorPipe[1]})
            close(end);
        becomeProgram(directory, arguments, settings, setup);
    }
    close(inputPipe[0]);
    close(outputPipe[1]);
    close(errorPipe[1]);
    // Small inputs fit the pipe's buffer; the program reads them as keys when it wants them. A
    // program refused at once may be gone before they are written: the pipe then has no reader,
    // which must not end the test binary with SIGPIPE.
    const auto previousHandler = signal(SIGPIPE, SIG_IGN);
    const ssize_t written = write(inputPipe[1], input.data(), input.size());
    const int writeError = errno;
    signal(SIGPIPE, previousHandler);
    if (written != static_cast<ssize_t>(input.size()) && writeError != EPIPE)
        ADD_FAILURE() << "input not written";
    close(inputPipe[1]);

    const auto limit = std::chrono::steady_clock::now() + runLimit;
    PipedRun run;
    pollfd ends[2] = {{outputPipe[0], POLLIN, 0}, {errorPipe[0], POLLIN, 0}};
    std::string* texts[2] = {&run.output, &run.printedErrors};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < limit) {
        if (poll(ends, 2, 100) <= 0) continue;
        for (int index = 0; index < 2; ++index) {
            if (ends[index].fd < 0 || ends[index].revents == 0) continue;
            char buffer[4096];
            const ssize_t count = read(ends[index].fd, buffer, sizeof buffer);
            if (count > 0) {
                texts[index]->append(buffer, static_cast<std::size_t>(count));
            } else {
                close(ends[index].fd);
                ends[index].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& end : ends)
        if (end.fd >= 0) close(end.fd);
    run.status = reapWithin(child, limit);
    run.errors = joinedDiagnostics(run.printedErrors);
    return run;
}

// The program on a pseudo-terminal of the given size, its drawing replayed on a TerminalScreen
// of at least 80 x 25, so that drawing outside a smaller terminal would show.
class TerminalRun {
public:
    TerminalRun(const RunDirectory& directory, const std::vector<std::string>& arguments,
                const Environment& settings = {}, int rows = 25, int columns = 80,
                const ChildSetup& setup = {})
        : screen(std::max(rows, 25), std::max(columns, 80)),
          limit_(std::chrono::steady_clock::now() + runLimit) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        child_ = forkpty(&master_, nullptr, nullptr, &size);
        if (child_ == 0) becomeProgram(directory, arguments, settings, setup);
        if (child_ < 0) ADD_FAILURE() << "forkpty failed";
    }
    ~TerminalRun() {
        if (!ended_ && child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    // Reads what the program draws until the screen satisfies the condition.
    bool waitUntil(const std::function<bool(const TerminalScreen&)>& condition) {
        while (!condition(screen)) {
            if (std::chrono::steady_clock::now() > limit_ || !readSome(100))
                return condition(screen);
        }
        return true;
    }
    bool waitFor(const std::string& text) {
        return waitUntil([&text](const TerminalScreen& shown) { return shown.shows(text); });
    }

    void type(const std::string& keys) {
        if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
            ADD_FAILURE() << "keys not typed";
    }
    void signal(int signalNumber) { kill(child_, signalNumber); }
    pid_t processId() const { return child_; }

    // The kernel tells the program with SIGWINCH.
    void resize(int rows, int columns) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ioctl(master_, TIOCSWINSZ, &size);
    }

    // Reads the rest of the output and returns the exit status. The terminal's mode is taken
    // when the program has gone, before the pseudo-terminal closes. A key to go on with, when
    // given, is typed every half second: the program drops keys typed before it asks for one.
    int finish(const std::string& keyToGoOn = "") {
        int waitStatus = 0;
        auto nextKey = std::chrono::steady_clock::now();
        while (waitpid(child_, &waitStatus, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > limit_) {
                ADD_FAILURE() << "the program did not end";
                return -SIGKILL;
            }
            if (!keyToGoOn.empty() && std::chrono::steady_clock::now() >= nextKey) {
                type(keyToGoOn);
                nextKey += std::chrono::milliseconds(500);
            }
            readSome(10);
        }
        ended_ = true;
        while (readSome(50)) {
        }
        tcgetattr(master_, &modesAtEnd);
        return exitStatusOf(waitStatus);
    }

    TerminalScreen screen;
    std::string output;  // everything the program wrote, escape sequences and all
    termios modesAtEnd{};

private:
    // False when nothing more can come (the program has closed the terminal).
    bool readSome(int waitMilliseconds) {
        pollfd ready{master_, POLLIN, 0};
        if (poll(&ready, 1, waitMilliseconds) <= 0) return ready.revents == 0 && !ended_;
        char buffer[4096];
        const ssize_t count = read(master_, buffer, sizeof buffer);
        if (count <= 0) return false;
        const std::string bytes(buffer, static_cast<std::size_t>(count));
        output += bytes;
        screen.feed(bytes);
        return true;
    }

    int master_ = -1;
    pid_t child_ = -1;
    bool ended_ = false;
    std::chrono::steady_clock::time_point limit_;
};

}  // namespace pelorin::testing
