#pragma once

#include <optional>
#include <string>

#include "platform/command_interpreter.h"
#include "platform/linux/terminal_session.h"

namespace pelorin {

// Runs command lines through /bin/sh -c with the terminal handed over to them. A stop signal
// while the command runs is passed on to it as SIGTERM; once it has ended the program stops too.
class ShellCommandInterpreter : public CommandInterpreter {
public:
    // replacement, when given, is run instead of every command line (PELORIN_TERMINAL).
    ShellCommandInterpreter(TerminalOwner& terminal, std::optional<std::string> replacement);

    void run(const std::string& commandLine) override;

private:
    int start(const std::string& commandLine);
    void waitForEnd(int child);

    TerminalOwner& terminal_;
    std::optional<std::string> replacement_;
};

}  // namespace pelorin
