#include "platform/linux/shell_command_interpreter.h"

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>
#include <csignal>

#include "errors/numbered_error.h"
#include "platform/linux/stop_signals.h"

extern char** environ;

namespace pelorin {
namespace {

// How often the wait looks for a stop signal or Ctrl-Z while the command runs.
constexpr long checkIntervalNanoseconds = 20'000'000;

// The terminal goes back to the program however the run ends.
class Handover {
public:
    explicit Handover(TerminalOwner& terminal) : terminal_(terminal) { terminal_.handOver(); }
    ~Handover() { terminal_.takeBack(); }
    Handover(const Handover&) = delete;
    Handover& operator=(const Handover&) = delete;

private:
    TerminalOwner& terminal_;
};

void reap(int child) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

ShellCommandInterpreter::ShellCommandInterpreter(TerminalOwner& terminal,
                                                 std::optional<std::string> replacement)
    : terminal_(terminal), replacement_(std::move(replacement)) {}

void ShellCommandInterpreter::run(const std::string& commandLine) {
    const Handover handover(terminal_);
    waitForEnd(start(replacement_.value_or(commandLine)));
}

// The command gets the default signal dispositions: SIGPIPE, which the program ignores, would
// otherwise stay ignored in it.
int ShellCommandInterpreter::start(const std::string& commandLine) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    posix_spawnattr_setsigmask(&attributes, &noneBlocked);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t child = 0;
    const char* arguments[] = {"sh", "-c", commandLine.c_str(), nullptr};
    const int failure = posix_spawn(&child, "/bin/sh", nullptr, &attributes,
                                    const_cast<char* const*>(arguments), environ);
    posix_spawnattr_destroy(&attributes);
    if (failure == ENOMEM || failure == EAGAIN) throw NumberedError(ErrorNumber::outOfMemory);
    if (failure != 0) throw NumberedError(ErrorNumber::illegalFunctionCall);
    return child;
}

void ShellCommandInterpreter::waitForEnd(int child) {
    for (;;) {
        const pid_t ended = waitpid(child, nullptr, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR)) return;
        terminal_.serviceSignals();
        if (pendingStopSignal() != 0) {
            // SIGCONT too, in case the command is stopped and would not see the SIGTERM.
            kill(child, SIGTERM);
            kill(child, SIGCONT);
            reap(child);
            throwIfStopRequested();
        }
        const timespec interval{0, checkIntervalNanoseconds};
        nanosleep(&interval, nullptr);
    }
}

}  // namespace pelorin
