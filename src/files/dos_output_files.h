#pragma once

#include <filesystem>
#include <memory>

#include "platform/file_system.h"

namespace pelorin {

// The output for a Linux path whose DOS name has been resolved already and that is a regular
// file or none: written to a temporary file beside the file a link leads to, which replaces it
// on commit() (files/replacing_file.h), with the old file's permission bits. Opening
// raises std::system_error; writing and committing raise NumberedError.
std::unique_ptr<OutputFile> openOutput(const std::filesystem::path& name);

}  // namespace pelorin
