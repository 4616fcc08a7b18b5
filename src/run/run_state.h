#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "image/memory_image.h"
#include "platform/file_system.h"
#include "run/run_options.h"

namespace pelorin {

// The variables that the stages share for one run. The sequence owns the one instance; each
// stage changes only what it produces.
struct RunState {
    RunOptions options;          // what the run does with the device
    std::int16_t lptNumber = 0;  // 0 = not chosen, 1 = LPT1, 2 = LPT2
    std::string hexFileName;
    std::array<std::string, 2> commandWords;
    std::int32_t calibrationCount = 0;
    bool parameterOk = false;    // the parameter file was read whole and accepted
    std::uint16_t portBase = 0;  // the LPT port's base address, as row 3 shows it
    float timeBase = 0.0f;
    int fileNameTries = 0;  // answers read at the file name prompt
    std::string eraseAnswer;
    MemoryImage memoryImage;

    // The HEX file stays open from loading until the closing stage closes all files.
    std::unique_ptr<InputFile> hexFile;
};

}  // namespace pelorin
