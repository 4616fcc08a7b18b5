#pragma once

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
    std::vector<std::string> dosWords;  // the rest, in order, for the DOS command tail
};

// Takes out every word that begins with "--" (GNU style, which no DOS command line held):
// --read=FILE, --verify, --lock=MODE, the production line's --repeat, --serial-number=...,
// --serial-file=FILE, --log=FILE, --line=CONNINFO and --line-name=NAME, --help, --version; and -h
// for --help. A word "--" alone ends the options; the words after it are DOS words whatever they
// begin with. Raises a Refusal (what is wrong, then the usage line) for an unknown option, a
// missing or unexpected value, a lock mode that the parts do not have, options that exclude each
// other, or a HEX file's name with --read.
CommandArguments takeLongOptions(std::span<const std::string> arguments);

}  // namespace pelorin
