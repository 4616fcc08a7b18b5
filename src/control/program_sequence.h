#pragma once

#include <cstdint>
#include <optional>

#include "errors/exit_status.h"
#include "isp/device_parts.h"
#include "platform/platform.h"
#include "run/run_options.h"

namespace pelorin {

// Runs every stage once, in order, for the operation the options ask for on the chosen part,
// its clock timed by its crystal where the run knows it (PELORIN_CRYSTAL), and returns the exit
// status. Every error that ends the run is caught here: a numbered error
// becomes the error report, a refusal its lines in the work area, and a stop request releases the
// device and gives 128 + the signal's number. A part that PELORIN_DEVICE did not name is found
// by its signature on a link that can't send the default part's 3-byte frames.
int runProgramSequence(Platform& platform, const RunOptions& options = {},
                       const DevicePart& part = defaultDevicePart(),
                       std::optional<std::uint32_t> crystalHz = std::nullopt,
                       bool partNamed = false);

}  // namespace pelorin
