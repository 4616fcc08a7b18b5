#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "os/file_descriptor.h"

namespace pelorin {

// The file that a name stands for: the end of a chain of symbolic links, also one that does not
// exist yet, so that writing it replaces the file a link points to and keeps the link; the name
// itself when it is no link. Raises std::system_error (ELOOP for links that go round in a
// circle).
std::filesystem::path linkTarget(const std::filesystem::path& name);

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
    // keptMode, or else read and write for all less the umask.
    ReplacingFile(const std::filesystem::path& target, std::optional<mode_t> keptMode);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void write(std::string_view bytes);
    void commit();

private:
    void createTemporary(std::optional<mode_t> keptMode);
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
