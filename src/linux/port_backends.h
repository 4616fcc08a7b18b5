#pragma once

#include <memory>
#include <string>

#include "linux/settings.h"
#include "platform/parallel_port.h"

namespace pelorin {

// The port backend that the settings name ("ppdev" when unset or empty), traced into their
// trace file, if any. An unknown name gives a port whose first use refuses with the list of the
// names; a trace file or a simulated memory file that can't be used raises a Refusal.
std::unique_ptr<ParallelPort> makeParallelPort(const Settings& settings);

// The backend names for help and error texts: "ppdev (Standard), direct, sim".
std::string portBackendNames();

}  // namespace pelorin
