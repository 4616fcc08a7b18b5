#pragma once

#include "platform/file_system.h"
#include "run/run_state.h"

namespace pelorin {

// Reads "Pelorin.par": sets parameterOk, and when the file is accepted calibrationCount and,
// unless the command line chose a port, lptNumber. Never reports anything.
void readParameterFile(FileSystem& files, RunState& state);

// Writes the port number and the calibration count back to "Pelorin.par".
void writeParameterFile(FileSystem& files, const RunState& state);

}  // namespace pelorin
