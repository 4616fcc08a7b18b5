#include "files/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>
#include <tuple>

namespace pelorin {
namespace {

constexpr mode_t newFileMode = 0666;  // the umask then takes away what the user does not want
constexpr int linkHopsAllowed = 40;   // as many as the kernel follows
constexpr std::string_view suffixLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t suffixLength = 6;

[[noreturn]] void throwError(int errorCode) {
    throw std::system_error(errorCode, std::generic_category());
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
    std::random_device randomSource;
    std::uniform_int_distribution<std::size_t> pick(0, suffixLetters.size() - 1);
    std::string suffix;
    for (std::size_t count = 0; count < suffixLength; ++count)
        suffix += suffixLetters[pick(randomSource)];
    return suffix;
}

// The word in the name keeps a user's own ".NAME.backup" from looking like one of ours.
std::string temporaryPrefix(const std::string& targetName) {
    return "." + targetName + ".pelorin-";
}

bool isTemporaryName(std::string_view name, std::string_view prefix) {
    return name.size() == prefix.size() + suffixLength && name.starts_with(prefix) &&
           name.substr(prefix.size()).find_first_not_of(suffixLetters) == std::string_view::npos;
}

// The temporary files of the target that earlier runs left when they were killed between
// naming and renaming them: every writer holds the lock of its own until it is done, so one
// whose lock is free has no writer any more.
void removeLeftTemporaries(int directory, const std::string& targetName) {
    DIR* entries = ::fdopendir(::dup(directory));
    if (entries == nullptr) return;
    const std::string prefix = temporaryPrefix(targetName);
    while (const dirent* entry = ::readdir(entries)) {
        if (!isTemporaryName(entry->d_name, prefix)) continue;
        const FileDescriptor left(
            ::openat(directory, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status {};
        if (!left.valid() || ::fstat(left.get(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        if (::flock(left.get(), LOCK_EX | LOCK_NB) == 0) ::unlinkat(directory, entry->d_name, 0);
    }
    ::closedir(entries);
}

FileDescriptor openDirectory(const std::filesystem::path& directory) {
    FileDescriptor opened(
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.valid()) throwError(errno);
    return opened;
}

// Tries fresh temporary names of the target until make takes one (true) and puts it in taken;
// otherwise the errno of the failure, EEXIST when every name tried was taken already.
template <typename Make>
int takeFreshName(const std::string& targetName, std::string& taken, Make make) {
    constexpr int attempts = 100;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::string name = temporaryPrefix(targetName) + randomSuffix();
        if (make(name.c_str())) {
            taken = name;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

std::string procPath(int descriptor) {
    return "/proc/self/fd/" + std::to_string(descriptor);
}

// The kernel's rule for fs.protected_symlinks: a link in a sticky directory that every user may
// write to is followed only by its owner, or when it belongs to the directory's owner.
bool mayFollow(const std::filesystem::path& link, const struct stat& linkStatus) {
    struct stat directory {};
    const std::filesystem::path parent = link.parent_path().empty() ? "." : link.parent_path();
    if (::stat(parent.c_str(), &directory) != 0) return true;  // the opening then says why
    const bool shared = (directory.st_mode & S_ISVTX) && (directory.st_mode & S_IWOTH);
    return !shared || linkStatus.st_uid == ::geteuid() || linkStatus.st_uid == directory.st_uid;
}

}  // namespace

std::size_t temporaryNameGrowth() {
    return temporaryPrefix("").size() + suffixLength;
}

std::filesystem::path linkTarget(const std::filesystem::path& name) {
    std::filesystem::path current = name;
    for (int hop = 0; hop <= linkHopsAllowed; ++hop) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
        if (!mayFollow(current, status)) throw UntrustedLink(current);
        std::error_code error;
        const std::filesystem::path pointsTo = std::filesystem::read_symlink(current, error);
        if (error) throw std::system_error(error);
        current = pointsTo.is_absolute() ? pointsTo : current.parent_path() / pointsTo;
    }
    throwError(ELOOP);
}

KeptAttributes keptAttributesOf(const struct stat& status) {
    return {status.st_mode & 07777, status.st_uid, status.st_gid};
}

ReplacingFile::ReplacingFile(const std::filesystem::path& target,
                             std::optional<KeptAttributes> kept)
    : directory_(openDirectory(target.parent_path())), targetName_(target.filename()) {
    removeLeftTemporaries(directory_.get(), targetName_);
    createTemporary(kept);
}

ReplacingFile::~ReplacingFile() {
    discard();
}

void ReplacingFile::write(std::string_view bytes) {
    throwIfFailed();
    if (const int errorCode = writeAll(temporary_.get(), bytes)) fail(errorCode);
}

// A full disk may show itself only when the data are forced out. The rename is durable only
// once the directory is on the disk too; some file systems cannot sync a directory (EINVAL),
// and the rename has happened all the same. The lock is held until the file has its place.
void ReplacingFile::commit() {
    throwIfFailed();
    if (::fsync(temporary_.get()) != 0) fail(errno);
    if (temporaryName_.empty()) nameUnnamed();
    if (::renameat(directory_.get(), temporaryName_.c_str(), directory_.get(),
                   targetName_.c_str()) != 0)
        fail(errno);
    temporaryName_.clear();
    if (const int errorCode = temporary_.close()) fail(errorCode);
    if (::fsync(directory_.get()) != 0 && errno != EINVAL) throwError(errno);
}

void ReplacingFile::createTemporary(const std::optional<KeptAttributes>& kept) {
    if (!createUnnamed()) createNamed();
    if (::flock(temporary_.get(), LOCK_EX) != 0) fail(errno);
    if (kept) takeOver(*kept);
}

// A user who may not give the file away may still be a member of its group. The owner is set
// before the mode, as a change of owner clears the set-ID bits.
void ReplacingFile::takeOver(const KeptAttributes& kept) {
    if (::fchown(temporary_.get(), kept.owner, kept.group) != 0)
        std::ignore = ::fchown(temporary_.get(), static_cast<uid_t>(-1), kept.group);
    struct stat status {};
    if (::fstat(temporary_.get(), &status) != 0) fail(errno);
    mode_t mode = kept.mode;
    if (status.st_uid != kept.owner) mode &= ~S_ISUID;
    if (status.st_gid != kept.group) mode &= ~S_ISGID;
    if (::fchmod(temporary_.get(), mode) != 0) fail(errno);
}

// An unnamed file is named through /proc, so without /proc it is of no use. A file system
// without O_TMPFILE refuses it (EOPNOTSUPP, or EISDIR on old kernels); any other failure shows
// again when the named file is created.
bool ReplacingFile::createUnnamed() {
    temporary_ = FileDescriptor(
        ::openat(directory_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, newFileMode));
    if (!temporary_.valid()) return false;
    if (::faccessat(AT_FDCWD, procPath(temporary_.get()).c_str(), F_OK, 0) == 0) return true;
    temporary_.close();
    return false;
}

void ReplacingFile::createNamed() {
    constexpr int createFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    const int errorCode = takeFreshName(targetName_, temporaryName_, [this](const char* name) {
        temporary_ = FileDescriptor(::openat(directory_.get(), name, createFlags, newFileMode));
        return temporary_.valid();
    });
    if (errorCode != 0) fail(errorCode);
}

void ReplacingFile::nameUnnamed() {
    const int errorCode = takeFreshName(targetName_, temporaryName_, [this](const char* name) {
        return ::linkat(AT_FDCWD, procPath(temporary_.get()).c_str(), directory_.get(), name,
                        AT_SYMLINK_FOLLOW) == 0;
    });
    if (errorCode != 0) fail(errorCode);
}

void ReplacingFile::fail(int errorCode) {
    failure_ = errorCode;
    discard();
    throwError(errorCode);
}

void ReplacingFile::throwIfFailed() const {
    if (failure_ != 0) throwError(failure_);
}

void ReplacingFile::discard() {
    temporary_.close();
    if (!temporaryName_.empty()) ::unlinkat(directory_.get(), temporaryName_.c_str(), 0);
    temporaryName_.clear();
}

}  // namespace pelorin
