#pragma once

#include <filesystem>
#include <memory>

#include "platform/file_system.h"

namespace pelorin {

// The shared file for a Linux path whose DOS name has been resolved already and that is a
// regular file or none; a missing one is created empty. Its turn is an exclusive flock() on
// the file that the name stands for when the lock is granted: a file replaced while the lock
// was awaited is opened again, so the waiter gets the new text, never the old one. Links lead
// to the file that is read and replaced; the link stays. Opening raises std::system_error
// (EINVAL for what turned out to be no regular file); the file's calls raise NumberedError.
std::unique_ptr<SharedFile> openSharedFile(const std::filesystem::path& name);

}  // namespace pelorin
