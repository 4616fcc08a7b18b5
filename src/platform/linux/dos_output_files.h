#pragma once

#include <filesystem>
#include <memory>

#include "platform/file_system.h"

namespace pelorin {

// The output for a Linux path whose DOS name has been resolved already. A regular file, or a
// new one, is written to a temporary file beside it that replaces it on commit(); a device
// or pipe that exists under the name is written directly, since it cannot be replaced.
std::unique_ptr<OutputFile> openOutput(const std::filesystem::path& target);

}  // namespace pelorin
