#include "links/sim/kept_memory_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "files/file_kind.h"
#include "files/replacing_file.h"

namespace pelorin {
namespace {

// 8 KB in records is some 23 KB of text; anything far larger is no memory file.
constexpr std::size_t largestText = 1 << 20;

[[noreturn]] void refuse(const std::string& problem) {
    throw FlashFileError(problem);
}

void refuseUnlessRegular(FileKind kind) {
    switch (kind) {
        case FileKind::regular:
        case FileKind::missing: return;
        case FileKind::directory: refuse("is a directory, not a memory file");
        case FileKind::device: refuse("is a device, not a memory file");
        case FileKind::fifo: refuse("is a FIFO, not a memory file");
        case FileKind::socket: refuse("is a socket, not a memory file");
        case FileKind::linkLoop: refuse("symbolic links that go round in a circle");
    }
}

[[noreturn]] void refuseOpening(int errorCode, const std::filesystem::path& target) {
    if (errorCode == ENOENT)
        refuse("the directory " + target.parent_path().string() + " does not exist");
    refuse("can't be written (" + std::string(std::strerror(errorCode)) + ")");
}

std::string textOf(int file) {
    std::string text(largestText + 1, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t count = ::read(file, text.data() + filled, text.size() - filled);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) refuse(std::strerror(errno));
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    if (filled > largestText) refuse("larger than any memory file");
    text.resize(filled);
    return text;
}

std::filesystem::path followedLinks(const std::string& name) {
    try {
        return linkTarget(name);
    } catch (const std::system_error& error) {
        if (error.code().value() == ELOOP) refuseUnlessRegular(FileKind::linkLoop);
        refuse(error.code().message());
    }
}

}  // namespace

KeptMemoryFile::KeptMemoryFile(const std::string& name) : target_(followedLinks(name)) {
    refuseUnlessRegular(fileKindOf(target_));
    constexpr int openFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    locked_ = FileDescriptor(::open(target_.c_str(), openFlags, 0666));
    if (!locked_.valid()) refuseOpening(errno, target_);
    struct stat status {};
    if (::fstat(locked_.get(), &status) != 0) refuse(std::strerror(errno));
    refuseUnlessRegular(fileKindOf(status.st_mode));
    const std::filesystem::path directory =
        target_.parent_path().empty() ? "." : target_.parent_path();
    if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        refuseOpening(errno, target_);
    if (::flock(locked_.get(), LOCK_EX | LOCK_NB) != 0)
        refuse(errno == EWOULDBLOCK ? "in use by another run, which holds its lock"
                                    : std::strerror(errno));
    kept_ = keptFlashFromHex(textOf(locked_.get()));
}

void KeptMemoryFile::write(const KeptFlash& kept) {
    struct stat status {};
    if (::fstat(locked_.get(), &status) != 0) refuse(std::strerror(errno));
    try {
        ReplacingFile file(target_, status.st_mode & 07777);
        file.write(flashToHex(kept.memory, kept.lockBits));
        file.commit();
    } catch (const std::system_error& error) {
        refuse(error.code().message());
    }
}

}  // namespace pelorin
