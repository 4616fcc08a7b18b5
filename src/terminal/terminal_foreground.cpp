#include "terminal/terminal_foreground.h"

#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace pelorin {

TerminalForeground::TerminalForeground() {
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (tcgetpgrp(descriptor) != getpgrp()) continue;
        descriptor_ = descriptor;
        return;
    }
}

void TerminalForeground::giveTo(pid_t group) const {
    setForeground(group);
}

void TerminalForeground::takeBack() const {
    setForeground(getpgrp());
}

// A process of a background group that sets the foreground gets SIGTTOU unless it blocks it.
void TerminalForeground::setForeground(pid_t group) const {
    if (!held()) return;
    sigset_t terminalOutput, previous;
    sigemptyset(&terminalOutput);
    sigaddset(&terminalOutput, SIGTTOU);
    sigprocmask(SIG_BLOCK, &terminalOutput, &previous);
    tcsetpgrp(descriptor_, group);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace pelorin
