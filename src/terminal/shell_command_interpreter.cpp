#include "terminal/shell_command_interpreter.h"

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string_view>

#include "errors/numbered_error.h"
#include "os/stop_signals.h"
#include "util/cp437.h"

extern char** environ;

namespace pelorin {
namespace {

// How often the wait looks for a stop signal or Ctrl-Z while the command runs.
constexpr long checkIntervalNanoseconds = 20'000'000;

// How long the command may take to end after the SIGTERM that a stop passes on. A terminal
// program that handles the signal restores its terminal and ends within milliseconds; one still
// running after this ignores it (or its shell waits for a process that does), and would keep
// the program from ending for as long as it likes.
constexpr auto graceForTheCommand = std::chrono::seconds(1);

// What sh says of a command it cannot find.
constexpr int commandNotFoundStatus = 127;

// Code page 437 as every screen text, and no longer than the screen is wide; written below what
// the shell said of the command.
constexpr std::string_view missingTerminalProgram =
    "Terminalprogramm fehlt: PELORIN_TERMINAL=\"tio /dev/ttyUSB0\" (Gruppe dialout)";

void reap(pid_t child) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

void sleepOneInterval() {
    const timespec interval{0, checkIntervalNanoseconds};
    nanosleep(&interval, nullptr);
}

// Ends the command's whole group: SIGTERM (with SIGCONT, in case it is stopped and would not see
// it), the grace time for the group's leader to end, then SIGKILL for whatever of the group is
// left, the processes that ignored SIGTERM or went on in the background after their shell ended.
void endCommand(pid_t group) {
    kill(-group, SIGTERM);
    kill(-group, SIGCONT);
    const auto limit = std::chrono::steady_clock::now() + graceForTheCommand;
    bool leaderEnded = false;
    while (!leaderEnded && std::chrono::steady_clock::now() < limit) {
        const pid_t ended = waitpid(group, nullptr, WNOHANG);
        leaderEnded = ended == group || (ended < 0 && errno != EINTR);
        if (!leaderEnded) sleepOneInterval();
    }
    kill(-group, SIGKILL);
    if (!leaderEnded) reap(group);
}

// The command's group has stopped. Ctrl-Z (or a stop sent to it) stops the program with it, as
// a job does; once continued, the program gives the command the terminal and a continue. A stop
// for reading or setting the terminal from the background comes after the program itself was
// stopped and continued, its shell having given the terminal to the program: the command gets it
// back at once.
void continueCommand(const TerminalForeground& foreground, pid_t group, int stopSignal) {
    if (stopSignal != SIGTTIN && stopSignal != SIGTTOU) {
        foreground.takeBack();
        suspendProcess();
    }
    foreground.giveTo(group);
    kill(-group, SIGCONT);
}

// Written to standard error, in the terminal's UTF-8, in the normal mode the command left.
void sayTerminalProgramMissing() {
    const std::string text = cp437TextUtf8(missingTerminalProgram) + "\n";
    if (write(STDERR_FILENO, text.data(), text.size()) < 0) {
        // Nowhere left to say it.
    }
}

}  // namespace

ShellCommandInterpreter::ShellCommandInterpreter(TerminalOwner& terminal,
                                                 std::optional<std::string> replacement)
    : terminal_(terminal), replacement_(std::move(replacement)) {}

// Once the command has run, the terminal stays as the command left it: the program draws
// nothing more. Only a command that could not start gives the screen back to the error report.
void ShellCommandInterpreter::run(const std::string& commandLine) {
    terminal_.handOver();
    const TerminalForeground foreground;
    pid_t child = 0;
    try {
        child = start(replacement_.value_or(commandLine), foreground);
    } catch (...) {
        terminal_.takeBack();
        throw;
    }
    const int status = waitForEnd(child, foreground);
    if (WIFEXITED(status) && WEXITSTATUS(status) == commandNotFoundStatus)
        sayTerminalProgramMissing();
}

// The command runs in a process group of its own, which a stop signal reaches as a whole, and
// holds the terminal's foreground when the program held it; it is set in the child before the
// command runs, so that the command never reads or sets the terminal from the background. The
// command gets the default signal dispositions: SIGPIPE and SIGXFSZ, which the program ignores,
// would otherwise stay ignored in it.
pid_t ShellCommandInterpreter::start(const std::string& commandLine,
                                     const TerminalForeground& foreground) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    posix_spawnattr_setsigmask(&attributes, &noneBlocked);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (foreground.held())
        posix_spawn_file_actions_addtcsetpgrp_np(&actions, foreground.descriptor());

    pid_t child = 0;
    const char* arguments[] = {"sh", "-c", commandLine.c_str(), nullptr};
    const int failure = posix_spawn(&child, "/bin/sh", &actions, &attributes,
                                    const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failure == ENOMEM || failure == EAGAIN) throw NumberedError(ErrorNumber::outOfMemory);
    if (failure != 0) throw NumberedError(ErrorNumber::illegalFunctionCall);
    return child;
}

// The child is the leader of the command's group, whose number is its own.
int ShellCommandInterpreter::waitForEnd(pid_t child, const TerminalForeground& foreground) {
    const int stops = foreground.held() ? WUNTRACED : 0;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(child, &status, WNOHANG | stops);
        if (ended == child && WIFSTOPPED(status)) {
            continueCommand(foreground, child, WSTOPSIG(status));
            continue;
        }
        if (ended == child || (ended < 0 && errno != EINTR)) {
            foreground.takeBack();
            return status;
        }
        terminal_.serviceSignals();
        if (pendingStopSignal() != 0) {
            endCommand(child);
            foreground.takeBack();
            throwIfStopRequested();
        }
        sleepOneInterval();
    }
}

}  // namespace pelorin
