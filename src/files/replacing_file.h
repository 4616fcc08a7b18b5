#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "os/file_descriptor.h"

namespace pelorin {

// A symbolic link in a sticky directory that others may write to (/tmp), owned neither by the
// user nor by the directory's owner. The kernel follows no such link (fs.protected_symlinks), and
// the program, which follows links itself to keep them, does not either: another user could
// plant one to make an output replace a file of the user's elsewhere.
class UntrustedLink : public std::system_error {
public:
    explicit UntrustedLink(std::filesystem::path link)
        : std::system_error(EACCES, std::generic_category()), link_(std::move(link)) {}
    const std::filesystem::path& link() const { return link_; }

private:
    std::filesystem::path link_;
};

// The file that a name stands for: the end of a chain of symbolic links, also one that does not
// exist yet, so that writing it replaces the file a link points to and keeps the link; the name
// itself when it is no link. Raises UntrustedLink, or std::system_error (ELOOP for links that go
// round in a circle).
std::filesystem::path linkTarget(const std::filesystem::path& name);

// How many bytes the name of a temporary file adds to its target's name: a target can be
// replaced only where the file system takes names that much longer than its own.
std::size_t temporaryNameGrowth();

// What a new version of a file takes over from the old one: its permission bits, and its owner
// and group where the user may give them (root may). A set-user-ID or set-group-ID bit is
// dropped when its owner or group could not be kept, so that no one gains a set-ID file of
// another user.
struct KeptAttributes {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};
KeptAttributes keptAttributesOf(const struct stat& status);

// A new version of a file, written into a temporary file in the same directory that takes the
// target's place on commit() in one rename: a reader sees the old file or the new one, never a
// part, and a crash or a full disk leaves the old one. Where the file system has them, the
// temporary file has no name until it is complete (O_TMPFILE), so a run that is killed while
// it writes leaves nothing; otherwise, and for the moment between naming and renaming, it is
// ".NAME.pelorin-XXXXXX", locked while it is written: a later replacement of the same target
// removes those that nobody holds. Raises std::system_error; after a failure the temporary file is
// gone and every later call fails the same way.
class ReplacingFile {
public:
    // target: a regular file or a missing one, links already followed. The new file gets
    // kept, or else read and write for all less the umask.
    ReplacingFile(const std::filesystem::path& target, std::optional<KeptAttributes> kept);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void write(std::string_view bytes);
    void commit();

private:
    void createTemporary(const std::optional<KeptAttributes>& kept);
    void takeOver(const KeptAttributes& kept);
    bool createUnnamed();
    void createNamed();
    void nameUnnamed();
    [[noreturn]] void fail(int errorCode);
    void throwIfFailed() const;
    void discard();

    FileDescriptor directory_;
    std::string targetName_;
    std::string temporaryName_;  // empty while the temporary file has no name
    FileDescriptor temporary_;
    int failure_ = 0;
};

}  // namespace pelorin
