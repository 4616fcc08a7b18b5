#pragma once

#include <string>

namespace pelorin {

// Runs a command line through the system's command interpreter and waits until it has ended.
// Raises NumberedError outOfMemory when there is no memory to start it, illegalFunctionCall
// for any other failure to start.
// What the command itself does or returns is its own affair.
class CommandInterpreter {
public:
    virtual ~CommandInterpreter() = default;
    virtual void run(const std::string& commandLine) = 0;
};

}  // namespace pelorin
