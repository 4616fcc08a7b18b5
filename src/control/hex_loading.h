#pragma once

#include <string>

#include "console/console.h"
#include "image/intel_hex.h"
#include "isp/device_parts.h"
#include "platform/file_system.h"
#include "run/run_state.h"

namespace pelorin {

enum class LoadOutcome { loaded, refused };

// What is wrong with a refused HEX file, after "Zeile N: " where one line is to blame.
std::string hexRefusalText(const HexFileRefused& refusal);

// Prints the loading heading, opens hexFileName (left open in state.hexFile) and fills the
// memory image with the part's cells. A file that is not a sound Intel HEX file for the part (a
// byte beyond its image, no data byte at all or no end-of-file record among them) is refused
// whole, with one line that says which record is wrong and why, or what the file lacks; nothing
// of it is kept for programming. A failure to open the file propagates
// as its NumberedError.
LoadOutcome loadHexFile(Console& console, FileSystem& files, const DevicePart& part,
                        RunState& state);

}  // namespace pelorin
