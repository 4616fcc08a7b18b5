#include "files/dos_output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "errors/numbered_error.h"
#include "files/dos_file_errors.h"
#include "files/locked_file.h"
#include "files/replacing_file.h"

namespace pelorin {
namespace {

template <typename Call>
void withErrorNumbers(Call call) {
    try {
        call();
    } catch (const std::system_error& error) {
        throw NumberedError(errorNumberFor(error.code().value(), FileCall::other));
    }
}

// Holds the target's lock until the new file has taken its place. A target that did not exist
// is created empty to be locked, and removed again when the output is dropped without commit().
class ReplacingOutput : public OutputFile {
public:
    ReplacingOutput(const std::filesystem::path& target, LockedFile locked)
        : target_(target),
          locked_(std::move(locked)),
          file_(target,
                locked_.created ? std::nullopt : std::optional(keptAttributesOf(locked_.status))) {}
    ~ReplacingOutput() override {
        if (!committed_ && locked_.created && pathNames(target_, locked_.status))
            ::unlink(target_.c_str());
    }
    void write(std::string_view bytes) override {
        withErrorNumbers([&] { file_.write(bytes); });
    }
    void commit() override {
        withErrorNumbers([&] { file_.commit(); });
        committed_ = true;
    }

private:
    std::filesystem::path target_;
    LockedFile locked_;
    ReplacingFile file_;
    bool committed_ = false;
};

}  // namespace

// A read-only file stays as it is, as it would if it were opened for writing in place; the
// check uses the same (effective) user as that opening would.
std::unique_ptr<OutputFile> openOutput(const std::filesystem::path& name, LockWait wait) {
    const std::filesystem::path target = linkTarget(name);
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        throw std::system_error(errno, std::generic_category());
    LockedFile locked = openLocked(target, O_WRONLY, true, wait);
    if (!S_ISREG(locked.status.st_mode)) throw std::system_error(EINVAL, std::generic_category());
    // A temporary file that can't be begun (no descriptor left) leaves no file where none was.
    const bool created = locked.created;
    const struct stat status = locked.status;
    try {
        return std::make_unique<ReplacingOutput>(target, std::move(locked));
    } catch (const std::system_error&) {
        if (created && pathNames(target, status)) ::unlink(target.c_str());
        throw;
    }
}

}  // namespace pelorin
