#pragma once

namespace pelorin {

// Builds the platform from the environment (PELORIN_PORT and the others), runs the program
// sequence on it, restores the terminal and returns the exit status.
int runOnLinux(int argc, char** argv);

}  // namespace pelorin
