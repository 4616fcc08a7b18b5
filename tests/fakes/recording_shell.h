#pragma once

#include <string>
#include <vector>

#include "errors/numbered_error.h"
#include "platform/command_interpreter.h"

namespace pelorin::testing {

class RecordingShell : public CommandInterpreter {
public:
    std::vector<std::string> commands;
    int failWith = 0;  // an error number to raise instead of running

    void run(const std::string& commandLine) override {
        if (failWith != 0) throw NumberedError(static_cast<std::int16_t>(failWith));
        commands.push_back(commandLine);
    }
};

}  // namespace pelorin::testing
