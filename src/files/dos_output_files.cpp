#include "files/dos_output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "errors/numbered_error.h"
#include "files/dos_file_errors.h"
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

class ReplacingOutput : public OutputFile {
public:
    ReplacingOutput(const std::filesystem::path& target, std::optional<mode_t> keptMode)
        : file_(target, keptMode) {}
    void write(std::string_view bytes) override {
        withErrorNumbers([&] { file_.write(bytes); });
    }
    void commit() override {
        withErrorNumbers([&] { file_.commit(); });
    }

private:
    ReplacingFile file_;
};

}  // namespace

// A read-only file stays as it is, as it would if it were opened for writing in place; the
// check uses the same (effective) user as that opening would.
std::unique_ptr<OutputFile> openOutput(const std::filesystem::path& name) {
    const std::filesystem::path target = linkTarget(name);
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        if (errno != ENOENT) throw std::system_error(errno, std::generic_category());
        return std::make_unique<ReplacingOutput>(target, std::nullopt);
    }
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        throw std::system_error(errno, std::generic_category());
    return std::make_unique<ReplacingOutput>(target, status.st_mode & 07777);
}

}  // namespace pelorin
