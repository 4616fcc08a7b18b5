#include "platform/linux/dos_output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>
#include <string>

#include "errors/numbered_error.h"
#include "platform/linux/dos_file_errors.h"
#include "platform/linux/file_descriptor.h"

namespace pelorin {
namespace {

// Descriptors are not inherited by the terminal program that the run may start at its end.
constexpr int createFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
constexpr mode_t newFileMode = 0666;  // the umask then takes away what the user does not want

[[noreturn]] void throwNumberFor(int errorCode) {
    throw NumberedError(errorNumberFor(errorCode, FileCall::other));
}

// write() may take fewer bytes than offered; the rest follows until all are written.
int writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

std::string randomSuffix() {
    static constexpr std::string_view letters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device randomSource;
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string suffix;
    for (int count = 0; count < 6; ++count) suffix += letters[pick(randomSource)];
    return suffix;
}

FileDescriptor openDirectory(const std::filesystem::path& directory) {
    FileDescriptor opened(
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.valid()) return opened;
    if (errno == ENOENT) throw NumberedError(ErrorNumber::pathNotFound);
    throwNumberFor(errno);
}

// Writes into a hidden temporary file in the target's directory, so that rename() can put it
// in the target's place in one step: readers see the old file or the new one, never a part.
class ReplacingOutput : public OutputFile {
public:
    ReplacingOutput(const std::filesystem::path& target, std::optional<mode_t> keptMode)
        : directory_(openDirectory(target.parent_path())), targetName_(target.filename()) {
        createTemporary();
        if (keptMode && ::fchmod(temporary_.get(), *keptMode) != 0) fail(errno);
    }
    ~ReplacingOutput() override { discard(); }

    void write(std::string_view bytes) override {
        throwIfFailed();
        if (const int errorCode = writeAll(temporary_.get(), bytes)) fail(errorCode);
    }

    // A full disk may show itself only when the data are forced out or the file is closed.
    void commit() override {
        throwIfFailed();
        if (::fsync(temporary_.get()) != 0) fail(errno);
        if (const int errorCode = temporary_.close()) fail(errorCode);
        if (::renameat(directory_.get(), temporaryName_.c_str(), directory_.get(),
                       targetName_.c_str()) != 0)
            fail(errno);
        temporaryName_.clear();
        syncDirectory();
    }

private:
    void createTemporary() {
        constexpr int attempts = 100;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            temporaryName_ = "." + targetName_ + "." + randomSuffix();
            temporary_ = FileDescriptor(
                ::openat(directory_.get(), temporaryName_.c_str(), createFlags, newFileMode));
            if (temporary_.valid()) return;
            if (errno != EEXIST) break;
        }
        const int errorCode = errno;
        temporaryName_.clear();
        throwNumberFor(errorCode);
    }

    // The rename is durable only once the directory is on the disk too. Some file systems
    // cannot sync a directory (EINVAL); the rename has happened all the same.
    void syncDirectory() {
        if (::fsync(directory_.get()) != 0 && errno != EINVAL) throwNumberFor(errno);
    }

    [[noreturn]] void fail(int errorCode) {
        failure_ = errorNumberFor(errorCode, FileCall::other);
        discard();
        throw NumberedError(*failure_);
    }

    // After a failure the file is gone, so a later write or commit fails the same way.
    void throwIfFailed() const {
        if (failure_) throw NumberedError(*failure_);
    }

    void discard() {
        temporary_.close();
        if (!temporaryName_.empty()) ::unlinkat(directory_.get(), temporaryName_.c_str(), 0);
        temporaryName_.clear();
    }

    FileDescriptor directory_;
    std::string targetName_;
    std::string temporaryName_;
    FileDescriptor temporary_;
    std::optional<ErrorNumber> failure_;
};

class DeviceOutput : public OutputFile {
public:
    explicit DeviceOutput(FileDescriptor device) : device_(std::move(device)) {}
    void write(std::string_view bytes) override {
        if (const int errorCode = writeAll(device_.get(), bytes)) throwNumberFor(errorCode);
    }
    void commit() override {
        if (const int errorCode = device_.close()) throwNumberFor(errorCode);
    }

private:
    FileDescriptor device_;
};

std::unique_ptr<OutputFile> openDevice(const std::filesystem::path& target) {
    FileDescriptor device(::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!device.valid()) throwNumberFor(errno);
    return std::make_unique<DeviceOutput>(std::move(device));
}

// A read-only file stays as it is, as it would if it were opened for writing in place; the
// check uses the same (effective) user as that opening would.
std::unique_ptr<OutputFile> replaceExisting(const std::filesystem::path& target,
                                            mode_t permissions) {
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) throwNumberFor(errno);
    return std::make_unique<ReplacingOutput>(target, permissions);
}

}  // namespace

std::unique_ptr<OutputFile> openOutput(const std::filesystem::path& target) {
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        if (errno != ENOENT) throwNumberFor(errno);
        return std::make_unique<ReplacingOutput>(target, std::nullopt);
    }
    // A directory gets there too, and opening it for writing fails with EISDIR.
    if (!S_ISREG(status.st_mode)) return openDevice(target);
    // A link is kept and the file it leads to is replaced, wherever that lies.
    std::error_code ignored;
    const std::filesystem::path real = std::filesystem::canonical(target, ignored);
    return replaceExisting(real.empty() ? target : real, status.st_mode & 07777);
}

}  // namespace pelorin
