#pragma once

#include <memory>
#include <string>

#include "platform/parallel_port.h"

namespace pelorin {

// The port backend named by PELORIN_PORT ("ppdev" when unset or empty), traced into the file
// that PELORIN_TRACE names, if any. An unknown name gives a port whose first use refuses with
// the list of the names; a trace file that can't be created raises SettingRefused.
std::unique_ptr<ParallelPort> makeParallelPort(const std::string& backendName);

// The same with the trace file given ("" for none) instead of taken from the environment.
std::unique_ptr<ParallelPort> makeParallelPort(const std::string& backendName,
                                               const std::string& traceFileName);

// The backend names for help and error texts: "ppdev (Standard), direct, sim".
std::string portBackendNames();

}  // namespace pelorin
