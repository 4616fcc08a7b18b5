#pragma once

#include <filesystem>
#include <memory>

#include "files/locked_file.h"
#include "platform/file_system.h"

namespace pelorin {

// The output for a Linux path whose DOS name has been resolved already and that is a regular
// file or none: written to a temporary file beside the file a link leads to, which replaces it
// on commit() (files/replacing_file.h), with the old file's permission bits and, where they can
// be kept, its owner and group. The file is locked while it is written (files/locked_file.h): a
// second run that wants to write it meanwhile is refused (EWOULDBLOCK) or waits as wait says.
// Opening raises std::system_error (UntrustedLink for a link that is not followed); writing and
// committing raise NumberedError.
std::unique_ptr<OutputFile> openOutput(const std::filesystem::path& name,
                                       LockWait wait = LockWait::refuse);

}  // namespace pelorin
