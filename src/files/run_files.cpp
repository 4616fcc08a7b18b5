#include "files/run_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include "errors/refusal.h"
#include "files/file_kind.h"
#include "files/replacing_file.h"
#include "os/file_descriptor.h"
#include "util/shortened_name.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// The refusal's lines go to standard error after "pelorin: ", within 80 columns.
constexpr std::size_t lineColumns = 71;

// The file at the end of the path's links, or the path itself where they can't be followed
// (the opening then says why).
fs::path followed(const fs::path& path) {
    try {
        return linkTarget(path);
    } catch (const std::system_error&) {
        return path;
    }
}

// Which file a path stands for: its device and inode when it exists, else the path it would
// be made at, from the root and with its directories' links resolved.
struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string madeAt;

    bool operator==(const Identity&) const = default;
};

Identity identityOf(const fs::path& path) {
    const fs::path target = followed(path);
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0) return {true, status.st_dev, status.st_ino, ""};
    std::error_code error;
    const fs::path whole = fs::weakly_canonical(fs::absolute(target, error), error);
    return {false, 0, 0, (error ? target.lexically_normal() : whole).string()};
}

// The name gives way so that the problem after it fits the line.
std::string shown(const RunFile& file, std::string_view after) {
    return shortenedName(file.shown, lineColumns - after.size()) + std::string(after);
}

[[noreturn]] void refuse(const RunFile& file, const std::string& problem,
                         const std::string& remedy) {
    throw Refusal({shown(file, problem), remedy});
}

void refuseSameFiles(const std::vector<RunFile>& files) {
    std::vector<Identity> identities;
    for (const RunFile& file : files) identities.push_back(identityOf(file.path));
    for (std::size_t first = 0; first < files.size(); ++first)
        for (std::size_t second = first + 1; second < files.size(); ++second)
            if (identities[first] == identities[second])
                throw Refusal({shown(files[first], " und"),
                               shown(files[second], " sind dieselbe Datei."),
                               "Jeder Datei des Laufs einen eigenen Namen geben."});
}

bool writable(const RunFile& file, const fs::path& target) {
    const int access = file.shared ? R_OK | W_OK : W_OK;
    return ::faccessat(AT_FDCWD, target.c_str(), access, AT_EACCESS) == 0;
}

// A new file is made in its directory, and so is the temporary file of one that is replaced.
void refuseUnwritableDirectory(const RunFile& file, const fs::path& directory) {
    if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return;
    if (errno == ENOENT || errno == ENOTDIR)
        refuse(file, ": Pfad nicht gefunden.", "Ein Verzeichnis nennen, das es gibt.");
    refuse(file, ": Verzeichnis nicht beschreibbar.",
           "Ein Verzeichnis nennen, in das der Lauf schreiben darf.");
}

void refuseLongName(const RunFile& file, const fs::path& target, const fs::path& directory) {
    const long longest = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    if (longest <= 0) return;
    const std::size_t room =
        static_cast<std::size_t>(longest) -
        (file.replaced ? std::min<std::size_t>(longest, temporaryNameGrowth()) : 0);
    if (target.filename().string().size() <= room) return;
    refuse(file,
           ": Name zu lang (h\x94"
           "chstens " +
               std::to_string(room) + " Bytes).",
           "Einen k\x81rzeren Namen w\x84hlen.");
}

// Opened to read its first bytes only: it is a regular file by now.
bool beginsAsItShould(const RunFile& file, const fs::path& target) {
    if (file.begins.empty()) return true;
    const FileDescriptor opened(
        ::open(target.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (!opened.valid()) return true;  // the opening for writing says why
    std::string start(file.begins.size(), '\0');
    const ssize_t count = ::pread(opened.get(), start.data(), start.size(), 0);
    return count == 0 || (count == static_cast<ssize_t>(start.size()) && start == file.begins);
}

void refuseUnusableOutput(const RunFile& file) {
    const fs::path target = followed(file.path);
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const FileKind kind = fileKindOf(target);
    if (kind != FileKind::regular && kind != FileKind::missing)
        refuse(file, " ist " + fileKindText(kind) + ", keine Datei.",
               "F\x81r die Ausgabe eine Datei nennen.");
    if (kind == FileKind::missing || file.replaced) refuseUnwritableDirectory(file, directory);
    refuseLongName(file, target, directory);
    if (kind == FileKind::missing) return;
    if (!writable(file, target))
        refuse(file, ": nicht schreibbar.", "Die Datei schreibbar machen oder eine andere nennen.");
    if (!beginsAsItShould(file, target))
        refuse(file, " ist " + std::string(file.otherwise) + " und bleibt, wie sie ist.",
               "Eine neue Datei oder eine von derselben Art nennen.");
}

}  // namespace

void refuseUnusableRunFiles(const std::vector<RunFile>& files) {
    refuseSameFiles(files);
    for (const RunFile& file : files)
        if (file.output) refuseUnusableOutput(file);
}

}  // namespace pelorin
