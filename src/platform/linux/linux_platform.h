#pragma once

namespace pelorin {

// Reads the settings from the environment, builds the platform from them, runs the program
// sequence on it, restores the terminal and returns the exit status.
int runOnLinux(int argc, char** argv);

}  // namespace pelorin
