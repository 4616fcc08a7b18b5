#include "files/shared_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "errors/numbered_error.h"
#include "files/dos_file_errors.h"
#include "files/replacing_file.h"
#include "os/file_descriptor.h"
#include "os/stop_signals.h"

namespace pelorin {
namespace {

[[noreturn]] void throwSystemError(int errorCode) {
    throw std::system_error(errorCode, std::generic_category());
}

[[noreturn]] void throwNumbered(int errorCode) {
    throw NumberedError(errorNumberFor(errorCode, FileCall::other));
}

// The wait is another run's few milliseconds of reading and writing; a stop signal that
// breaks into it ends it.
void waitForLock(int file) {
    while (::flock(file, LOCK_EX) != 0) {
        if (errno != EINTR) throwSystemError(errno);
        throwIfStopRequested();
    }
}

// Whether the locked file still has the name: a run that replaced it while this one waited
// left the lock on a file that nobody will read again.
bool stillNamed(int file, const std::filesystem::path& target) {
    struct stat opened {};
    struct stat named {};
    if (::fstat(file, &opened) != 0) throwSystemError(errno);
    if (!S_ISREG(opened.st_mode)) throwSystemError(EINVAL);
    if (::stat(target.c_str(), &named) != 0) return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

FileDescriptor lockedFile(const std::filesystem::path& target) {
    constexpr int openFlags =
        O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    for (;;) {
        FileDescriptor file(::open(target.c_str(), openFlags, 0666));
        if (!file.valid()) throwSystemError(errno);
        waitForLock(file.get());
        if (stillNamed(file.get(), target)) return file;
    }
}

class LockedFile : public SharedFile {
public:
    explicit LockedFile(const std::filesystem::path& target)
        : target_(target), file_(lockedFile(target)) {}

    std::string read(std::size_t largest) override { return readAt(0, largest); }

    std::string readEnd(std::size_t largest) override {
        const auto size = static_cast<std::size_t>(status().st_size);
        return readAt(size - std::min(size, largest), largest);
    }

    void replace(std::string_view text) override {
        try {
            ReplacingFile file(target_, keptAttributesOf(status()));
            file.write(text);
            file.commit();
        } catch (const std::system_error& error) {
            throwNumbered(error.code().value());
        }
    }

    // One write() with O_APPEND puts the bytes at the end as they are; a short write (a
    // full disk) goes on from where it stopped, still inside the turn.
    void append(std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t written = ::write(file_.get(), bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) throwNumbered(errno);
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        if (::fsync(file_.get()) != 0) throwNumbered(errno);
    }

private:
    std::string readAt(std::size_t offset, std::size_t largest) const {
        std::string text(largest, '\0');
        std::size_t filled = 0;
        while (filled < largest) {
            const ssize_t count = ::pread(file_.get(), text.data() + filled, largest - filled,
                                          static_cast<off_t>(offset + filled));
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) throwNumbered(errno);
            if (count == 0) break;
            filled += static_cast<std::size_t>(count);
        }
        text.resize(filled);
        return text;
    }

    struct stat status() const {
        struct stat status {};
        if (::fstat(file_.get(), &status) != 0) throwNumbered(errno);
        return status;
    }

    std::filesystem::path target_;
    FileDescriptor file_;
};

}  // namespace

std::unique_ptr<SharedFile> openSharedFile(const std::filesystem::path& name) {
    return std::make_unique<LockedFile>(linkTarget(name));
}

}  // namespace pelorin
