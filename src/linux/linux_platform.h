#pragma once

#include <functional>
#include <string>
#include <vector>

#include "errors/refusal.h"
#include "linux/settings.h"
#include "platform/part_codes.h"
#include "platform/platform.h"

namespace pelorin {

// What runs on the platform and returns the exit status: the program sequence, for the
// settings that are not the platform's own (the part to program).
using Program = std::function<int(Platform& platform, const Settings& settings)>;

// Checks the settings that are the program's, not the platform's (the part, its crystal), and
// returns what a programmer may be told of the part as it opens; raises Refusal.
using SettingsCheck = std::function<PartCodes(const Settings& settings)>;

// Reads the settings from the environment, checks them, builds the platform from them with
// the DOS words (code page 437) as its command tail, runs program on it, restores the terminal and
// returns the exit status. A refused setting ends the run before anything opens, its lines on
// standard error.
int runOnLinux(const std::vector<std::string>& dosWords, const SettingsCheck& check,
               const Program& program);

// A command line answered without a run: the text (code page 437) on standard output as UTF-8,
// exit status 0 (--help, --version); 1 when standard output can't take it.
int answerOnLinux(const std::string& text);

// A refusal before anything opens: its lines on standard error as UTF-8, exit status 1.
int refuseOnLinux(const Refusal& refusal);

}  // namespace pelorin
