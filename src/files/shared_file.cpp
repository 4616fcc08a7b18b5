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
#include "files/locked_file.h"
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

// The turn lasts another run's few milliseconds of reading and writing: waiting for it is no
// refusal, and a stop signal that breaks into the wait ends it.
FileDescriptor lockedFile(const std::filesystem::path& target) {
    LockedFile file = openLocked(target, O_RDWR | O_APPEND, true, LockWait::untilFree);
    if (!S_ISREG(file.status.st_mode)) throwSystemError(EINVAL);
    return std::move(file.descriptor);
}

class FileInTurn : public SharedFile {
public:
    explicit FileInTurn(const std::filesystem::path& target)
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
    return std::make_unique<FileInTurn>(linkTarget(name));
}

}  // namespace pelorin
