#pragma once

#include <string>

#include "linux/settings.h"

namespace pelorin {

// The files that the command line names, as the program sequence will open them (DOS names in
// code page 437 or Linux paths); "" for one the run does not open.
struct CommandFiles {
    std::string hexFile{};      // the HEX file the command line gives
    std::string readFile{};     // --read
    std::string logFile{};      // --log
    std::string counterFile{};  // --serial-file, or its default, with --serial-number
    std::string logHeader{};    // the line an existing log begins with
};

// Compares every file of the run, those of the command line, Pelorin.par and those of the
// settings that the chosen backend opens (PELORIN_TRACE, PELORIN_SIM_FLASH), and checks the
// outputs that nothing else checks before the device is touched (files/run_files.h): a Refusal
// names the files, before any of them opens.
void refuseUnusableFiles(const CommandFiles& command, const Settings& settings,
                         const EnvironmentLookup& lookup);

}  // namespace pelorin
