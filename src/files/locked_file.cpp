#include "files/locked_file.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>

#include "os/stop_signals.h"
#include "os/wait_bound.h"

namespace pelorin {
namespace {

// Without O_NOFOLLOW a link put in the file's place would be followed unchecked; without
// O_NONBLOCK a FIFO's opening would wait for its other end.
constexpr int commonFlags = O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

[[noreturn]] void throwError(int errorCode) {
    throw std::system_error(errorCode, std::generic_category());
}

// The existing file, or else a new one; nothing when another run created it in between, which
// the next attempt then opens.
LockedFile openOrCreate(const std::filesystem::path& path, int accessMode, bool createWhenMissing) {
    LockedFile file;
    file.descriptor = FileDescriptor(::open(path.c_str(), accessMode | commonFlags));
    if (!file.descriptor.valid() && errno == ENOENT && createWhenMissing) {
        file.descriptor =
            FileDescriptor(::open(path.c_str(), accessMode | commonFlags | O_CREAT | O_EXCL, 0666));
        file.created = file.descriptor.valid();
        if (!file.descriptor.valid() && errno == EEXIST) return file;
    }
    if (!file.descriptor.valid()) throwError(errno);
    if (::fstat(file.descriptor.get(), &file.status) != 0) throwError(errno);
    return file;
}

// A signal that breaks into a wait for the lock ends the wait when it asks the run to stop.
// A brief wait without its timer only tries.
void takeLock(int file, LockWait wait, const WaitBound* bound) {
    const bool waits = wait == LockWait::untilFree || (bound && bound->armed());
    const int operation = waits ? LOCK_EX : LOCK_EX | LOCK_NB;
    while (::flock(file, operation) != 0) {
        if (errno != EINTR) throwError(errno);
        throwIfStopRequested();
        if (bound && bound->passed()) throwError(EWOULDBLOCK);
    }
}

}  // namespace

bool pathNames(const std::filesystem::path& path, const struct stat& file) {
    struct stat named {};
    return ::lstat(path.c_str(), &named) == 0 && named.st_dev == file.st_dev &&
           named.st_ino == file.st_ino;
}

LockedFile openLocked(const std::filesystem::path& path, int accessMode, bool createWhenMissing,
                      LockWait wait) {
    // Each new attempt follows a rename that another run made; many in a row mean a loop of runs
    // that replace the file all the time, and the last failure stands.
    constexpr int attempts = 100;
    // The brief wait covers every attempt together.
    constexpr std::chrono::seconds briefWait{5};
    std::optional<WaitBound> bound;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        LockedFile file = openOrCreate(path, accessMode, createWhenMissing);
        if (!file.descriptor.valid()) continue;
        if (!S_ISREG(file.status.st_mode)) return file;
        if (wait == LockWait::briefly && !bound) bound.emplace(briefWait);
        takeLock(file.descriptor.get(), wait, bound ? &*bound : nullptr);
        if (pathNames(path, file.status)) return file;
    }
    throwError(EWOULDBLOCK);
}

}  // namespace pelorin
