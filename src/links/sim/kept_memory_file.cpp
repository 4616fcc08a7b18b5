#include "links/sim/kept_memory_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "errors/error_texts.h"
#include "files/dos_file_errors.h"
#include "files/file_kind.h"
#include "files/locked_file.h"
#include "files/replacing_file.h"
#include "util/cp437.h"

namespace pelorin {
namespace {

// 8 KB in records is some 23 KB of text; anything far larger is no memory file.
constexpr std::size_t largestText = 1 << 20;

[[noreturn]] void refuse(const std::string& problem) {
    throw FlashFileError(problem);
}

// The failure in the words of the console's error table.
std::string failureText(int errorCode) {
    return errorText(errorNumberFor(errorCode, FileCall::other));
}

void refuseUnlessRegular(FileKind kind) {
    if (kind == FileKind::regular || kind == FileKind::missing) return;
    refuse("ist " + fileKindText(kind) + ", keine Speicherdatei");
}

[[noreturn]] void refuseOpening(int errorCode, const std::filesystem::path& target) {
    if (errorCode == ENOENT)
        refuse("das Verzeichnis " + cp437FromUtf8(target.parent_path().string()) +
               " gibt es nicht");
    if (errorCode == EWOULDBLOCK) refuse("von einem anderen Lauf belegt, der sie gesperrt h\x84lt");
    refuse("nicht schreibbar (" + failureText(errorCode) + ")");
}

[[noreturn]] void refuseLink(const UntrustedLink& link) {
    refuse(cp437FromUtf8(link.link().string()) + ": Link eines anderen Benutzers, nicht gefolgt");
}

std::string textOf(int file) {
    std::string text(largestText + 1, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t count = ::read(file, text.data() + filled, text.size() - filled);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) refuse("nicht lesbar (" + failureText(errno) + ")");
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    if (filled > largestText)
        refuse(
            "gr\x94\xE1"
            "er als jede Speicherdatei");
    text.resize(filled);
    return text;
}

std::filesystem::path followedLinks(const std::string& name) {
    try {
        return linkTarget(name);
    } catch (const UntrustedLink& link) {
        refuseLink(link);
    } catch (const std::system_error& error) {
        if (error.code().value() == ELOOP) refuseUnlessRegular(FileKind::linkLoop);
        refuse(failureText(error.code().value()));
    }
}

LockedFile lockedFile(const std::filesystem::path& target) {
    try {
        return openLocked(target, O_RDWR, true);
    } catch (const std::system_error& error) {
        refuseOpening(error.code().value(), target);
    }
}

}  // namespace

KeptMemoryFile::KeptMemoryFile(const std::string& name) : target_(followedLinks(name)) {
    refuseUnlessRegular(fileKindOf(target_));
    LockedFile locked = lockedFile(target_);
    refuseUnlessRegular(fileKindOf(locked.status.st_mode));
    locked_ = std::move(locked.descriptor);
    const std::filesystem::path directory =
        target_.parent_path().empty() ? "." : target_.parent_path();
    if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        refuseOpening(errno, target_);
    kept_ = keptFlashFromHex(textOf(locked_.get()));
}

void KeptMemoryFile::write(const KeptFlash& kept) {
    struct stat status {};
    if (::fstat(locked_.get(), &status) != 0) refuse(failureText(errno));
    try {
        ReplacingFile file(target_, keptAttributesOf(status));
        file.write(flashToHex(kept.memory, kept.lockBits));
        file.commit();
    } catch (const std::system_error& error) {
        refuse(failureText(error.code().value()));
    }
}

}  // namespace pelorin
