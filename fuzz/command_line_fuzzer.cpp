// Any argument, blanks and all: a port of 0, 1 or 2, at most two words, and a file name only from
// them.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "control/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelorin;
    RunState state;
    state.lptNumber = 7;
    // A name left from before: lower case and without extension, which no tail can give.
    state.hexFileName = "stale";
    const std::string argument(reinterpret_cast<const char*>(data), size);
    parseCommandLine(std::span(&argument, 1), state);
    if (state.lptNumber < 0 || state.lptNumber > 2) std::abort();
    if (state.hexFileName == "stale") std::abort();
    if (!state.hexFileName.empty() && state.commandWords[0].empty() &&
        state.commandWords[1].empty())
        std::abort();
    return 0;
}
