#pragma once

#include "platform/platform.h"

namespace pelorin {

// What runs on the platform and returns the exit status: the program sequence.
using Program = int (*)(Platform& platform);

// Reads the settings from the environment, builds the platform from them, runs program on it,
// restores the terminal and returns the exit status. A refused setting ends the run before the
// screen opens, its lines on standard error.
int runOnLinux(int argc, char** argv, Program program);

}  // namespace pelorin
