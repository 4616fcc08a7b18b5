#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "end_to_end/program_run.h"

namespace pelorin::testing {

struct CommandOutput {
    int status = -1;
    std::string text;
};

// Standard output and error of a shell command run in the directory.
inline CommandOutput runTool(const RunDirectory& directory, const std::string& command) {
    const std::string line = "cd '" + directory.path().string() + "' && " + command + " 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) return {};
    CommandOutput output;
    char buffer[4096];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.text.append(buffer, count);
    output.status = pclose(pipe);
    return output;
}

inline bool toolInstalled(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace pelorin::testing
