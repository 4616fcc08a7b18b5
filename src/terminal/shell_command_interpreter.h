#pragma once

#include <optional>
#include <string>

#include "platform/command_interpreter.h"
#include "terminal/terminal_foreground.h"
#include "terminal/terminal_session.h"

namespace pelorin {

// Runs command lines through /bin/sh -c, in a process group of their own that holds the
// terminal, with the terminal handed over to them for good: what the command leaves stays. A
// stop signal while the command runs is passed on to its group as SIGTERM, what is left of the
// group a second later is killed, and then the program stops too. A command that sh cannot find
// (status 127) gets a line on standard error that says how to name the terminal program.
class ShellCommandInterpreter : public CommandInterpreter {
public:
    // replacement, when given, is run instead of every command line (PELORIN_TERMINAL).
    ShellCommandInterpreter(TerminalOwner& terminal, std::optional<std::string> replacement);

    void run(const std::string& commandLine) override;

private:
    pid_t start(const std::string& commandLine, const TerminalForeground& foreground);
    int waitForEnd(pid_t child, const TerminalForeground& foreground);

    TerminalOwner& terminal_;
    std::optional<std::string> replacement_;
};

}  // namespace pelorin
