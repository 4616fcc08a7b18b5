#pragma once

#include <memory>
#include <string>

#include "platform/parallel_port.h"

namespace pelorin {

// The port backend named by PELORIN_PORT ("ppdev" when unset or empty). An unknown name gives
// a port whose claim() refuses with the list of the names.
std::unique_ptr<ParallelPort> makeParallelPort(const std::string& backendName);

}  // namespace pelorin
