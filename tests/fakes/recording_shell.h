#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "errors/numbered_error.h"
#include "platform/command_interpreter.h"

namespace pelorin::testing {

class RecordingShell : public CommandInterpreter {
public:
    std::vector<std::string> commands;
    std::optional<ErrorNumber> failWith;  // raised instead of running
    std::function<void()> whileRunning;   // what the command sees of the world

    void run(const std::string& commandLine) override {
        if (failWith) throw NumberedError(*failWith);
        commands.push_back(commandLine);
        if (whileRunning) whileRunning();
    }
};

}  // namespace pelorin::testing
