#pragma once

#include <sys/stat.h>

#include <filesystem>

#include "os/file_descriptor.h"

namespace pelorin {

// An open file that this run holds the exclusive lock (flock) of, so that another run that
// wants to write the same file is refused instead of losing its work or this one's.
struct LockedFile {
    FileDescriptor descriptor;
    struct stat status {};  // of the opened file; a file that is no regular file is not locked
    bool created = false;   // the file did not exist and was created empty by the opening
};

// Whether a lock that another run holds refuses the opening, is waited for up to a few seconds
// (for a file that another run writes in milliseconds), or is waited for until it is free.
enum class LockWait { refuse, briefly, untilFree };

// Opens the file at path (its links already followed: a link in its place is not opened) with
// the access mode of flags, creating it empty when missing and createWhenMissing, and takes its
// lock without waiting. Files are replaced by rename, so a run may open the old file just before
// another run's rename and get its lock once that run is done: after the lock the path is looked
// at again, and when it names another file by then the opening begins anew. A FIFO or device is
// opened without waiting and returned unlocked: the caller looks at status and refuses it.
// Raises std::system_error: EWOULDBLOCK when another run holds the lock and wait is refuse, or
// still holds it when the brief wait is over.
LockedFile openLocked(const std::filesystem::path& path, int accessMode, bool createWhenMissing,
                      LockWait wait = LockWait::refuse);

// Whether the path still names the file (no rename put another one in its place).
bool pathNames(const std::filesystem::path& path, const struct stat& file);

}  // namespace pelorin
