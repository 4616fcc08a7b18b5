#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "run/run_options.h"

namespace pelorin {

// The arguments with their long options taken out.
struct CommandArguments {
    RunOptions options;
    bool help = false;
    bool version = false;
    // --arduino-firmware[=FILE]: the programmer firmware written into the Arduino through its
    // boot loader, "" for the one installed with the program.
    std::optional<std::string> boardFirmware;
    std::vector<std::string> dosWords;  // the rest, in order, for the DOS command tail
};

// Takes out every word that begins with "--" (GNU style, which no DOS command line held):
// --read=FILE, --verify, --lock=MODE, the production line's --repeat, --serial-number=...,
// --serial-file=FILE, --log=FILE, --line=CONNINFO and --line-name=NAME, --arduino-firmware[=FILE],
// --help, --version; and -h for --help. A word "--" alone ends the options; the words after it
// are DOS words whatever they begin with. Raises a Refusal (what is wrong, then the usage line)
// for an unknown option, a missing or unexpected value, a lock mode that the parts do not have,
// options that exclude each other, a HEX file's name with --read, or anything beside
// --arduino-firmware, which is a job of its own.
CommandArguments takeLongOptions(std::span<const std::string> arguments);

}  // namespace pelorin
