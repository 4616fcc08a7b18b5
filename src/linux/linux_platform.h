#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "errors/refusal.h"
#include "linux/settings.h"
#include "platform/board_boot_loader.h"
#include "platform/part_codes.h"
#include "platform/platform.h"

namespace pelorin {

// What runs on the platform and returns the exit status: the program sequence, for the
// settings that are not the platform's own (the part to program).
using Program = std::function<int(Platform& platform, const Settings& settings)>;

// Checks the settings that are the program's, not the platform's (the part, its crystal), and
// returns what a programmer may be told of the part as it opens; raises Refusal.
using SettingsCheck =
    std::function<PartCodes(const Settings& settings, const EnvironmentLookup& lookup)>;

// Reads the settings from the environment, checks them, builds the platform from them with
// the DOS words as its command words and the production line's database, if
// one is named, runs program on it, restores the terminal and returns the exit status. A
// refused setting or a database that can't be used ends the run before anything opens, its
// lines on standard error.
int runOnLinux(const std::vector<std::string>& dosWords, const std::optional<LineAddress>& line,
               const SettingsCheck& check, const Program& program);

// A command line answered without a run: the text (code page 437) on standard output as UTF-8,
// exit status 0 (--help, --version); 1 when standard output can't take it.
int answerOnLinux(const std::string& text);

// A refusal before anything opens: its lines on standard error as UTF-8, exit status 1.
int refuseOnLinux(const Refusal& refusal);

}  // namespace pelorin

namespace pelorin {

// What --arduino-firmware does with the board's boot loader: the files to read the firmware
// from, and a line for the person at the bench (code page 437). Returns the exit status.
using BoardLoading = std::function<int(BoardBootLoader& loader, FileSystem& files,
                                       const std::function<void(const std::string&)>& say)>;

// Reads the settings (PELORIN_TTY names the board), builds the Arduino's boot loader and runs
// loading on it, its lines on standard output as UTF-8. A refusal ends it with its lines on
// standard error (status 1), a stop signal with 128 + the signal.
int loadBoardOnLinux(const BoardLoading& loading);

}  // namespace pelorin
