#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace pelorin {

// Owns an open file descriptor and closes it when dropped.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor = -1) : descriptor_(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept
        : descriptor_(std::exchange(other.descriptor_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    ~FileDescriptor() { close(); }

    bool valid() const { return descriptor_ >= 0; }
    int get() const { return descriptor_; }
    // Hands the descriptor to an owner that closes it itself (a stream's buffer).
    int release() { return std::exchange(descriptor_, -1); }

    // Closes at once, for callers that must know whether the last writes reached the file;
    // returns the errno value of the failure, or 0. After EINTR Linux has closed the
    // descriptor already, so it is neither retried nor a failure.
    int close() {
        if (!valid()) return 0;
        const int result = ::close(std::exchange(descriptor_, -1));
        return result == 0 || errno == EINTR ? 0 : errno;
    }

private:
    int descriptor_;
};

}  // namespace pelorin
