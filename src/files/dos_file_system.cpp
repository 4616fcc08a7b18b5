#include "files/dos_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <system_error>
#include <vector>

#include "errors/numbered_error.h"
#include "files/dos_file_errors.h"
#include "files/dos_output_files.h"
#include "files/dos_path.h"
#include "files/file_kind.h"
#include "files/replacing_file.h"
#include "files/shared_file.h"
#include "os/file_descriptor.h"
#include "os/stop_signals.h"
#include "platform/screen.h"
#include "util/cp437.h"
#include "util/shortened_name.h"

namespace pelorin {
namespace {

class DescriptorInput : public InputFile {
public:
    explicit DescriptorInput(FileDescriptor file) : file_(std::move(file)) {}

    // A file may be large or still growing, so a stop signal ends the reading as it ends every
    // other wait, also one that broke into read().
    std::size_t read(char* buffer, std::size_t size) override {
        for (;;) {
            throwIfStopRequested();
            const ssize_t count = ::read(file_.get(), buffer, size);
            if (count >= 0) return static_cast<std::size_t>(count);
            if (errno != EINTR) throw NumberedError(errorNumberFor(errno, FileCall::other));
        }
    }

private:
    FileDescriptor file_;
};

struct KindRefusal {
    FileKind kind;
    ErrorNumber number;
    std::string_view text;  // after the name
};

constexpr KindRefusal kindRefusals[] = {
    {FileKind::directory, ErrorNumber::badFileName, " ist ein Verzeichnis, keine Datei"},
    {FileKind::device, ErrorNumber::deviceUnavailable, " ist ein Ger\x84t, keine Datei"},
    {FileKind::fifo, ErrorNumber::pathFileAccessError,
     " ist eine FIFO (benannte Pipe), keine Datei"},
    {FileKind::socket, ErrorNumber::pathFileAccessError, " ist ein Socket, keine Datei"},
    {FileKind::linkLoop, ErrorNumber::badFileName, ": symbolische Links im Kreis"},
};

// Only a regular file (or a missing one) is opened: a FIFO's opening would wait for a writer, a
// device's reading may never end, and either could not be replaced when written.
void refuseUnlessRegular(FileKind kind, const std::string& dosName) {
    for (const KindRefusal& refusal : kindRefusals) {
        if (refusal.kind != kind) continue;
        // The detail stands on a row of its own below the report: the name gives way.
        const std::size_t nameColumns = screenColumns - refusal.text.size();
        throw NotARegularFile(refusal.number, shortenedName(screenName(dosName), nameColumns) +
                                                  std::string(refusal.text));
    }
}

bool isDirectory(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Linux says ENOENT both for a missing file and for a missing directory on the way to it.
ErrorNumber numberFor(int errorCode, FileCall call, const std::filesystem::path& file) {
    if (errorCode == ENOENT && !isDirectory(file.parent_path())) return ErrorNumber::pathNotFound;
    return errorNumberFor(errorCode, call);
}

// A detail row of the report: the name gives way so that the text after it fits.
std::string detailRow(const std::string& name, std::string_view text) {
    return shortenedName(screenName(name), screenColumns - text.size()) + std::string(text);
}

// The failures of an output that the number alone would not explain.
NumberedError outputError(const std::system_error& error, const std::string& dosName,
                          const std::filesystem::path& file) {
    if (const auto* link = dynamic_cast<const UntrustedLink*>(&error))
        return NumberedError(
            ErrorNumber::pathFileAccessError,
            detailRow(link->link().string(), ": Link eines anderen Benutzers, nicht gefolgt"));
    const int errorCode = error.code().value();
    if (errorCode == EWOULDBLOCK)
        return NumberedError(ErrorNumber::permissionDenied,
                             detailRow(dosName, " wird von einem anderen Lauf geschrieben"));
    return NumberedError(numberFor(errorCode, FileCall::other, file));
}

std::vector<std::string> entryNames(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directory, error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
        names.push_back(entry->path().filename());
    return names;
}

// The spelling under which a component exists in the directory, or nothing when no entry of
// the name exists there (or the directory can't be looked into). The directory is read only
// when the exact spelling is missing.
std::optional<std::string> existingSpelling(const std::string& directory,
                                            const std::string& component) {
    struct stat status {};
    if (::lstat((directory + component).c_str(), &status) == 0) return component;
    if (errno != ENOENT) return std::nullopt;
    return matchingEntry(component, entryNames(directory));
}

}  // namespace

DosFileSystem::DosFileSystem(std::filesystem::path workingDirectory)
    : workingDirectory_(workingDirectory.empty() ? "." : std::move(workingDirectory)) {}

// A name found nowhere keeps its own spelling, so that a new file gets the name as given and a
// missing one fails with the name as given. Below a component that does not exist, or once
// the path is longer than Linux resolves, nothing can be found: the rest is taken as it is
// given, so the time a name takes grows with its length and not with its square. An output's
// own name is always taken as given: "backup.hex" must not replace a "BACKUP.HEX" beside it.
std::filesystem::path DosFileSystem::linuxPath(const std::string& dosName,
                                               NameCase lastComponent) const {
    if (isLinuxPath(dosName)) return workingDirectory_ / dosName;
    const DosPath dosPath = parseDosPath(dosName);
    std::string path = dosPath.absolute ? "/" : workingDirectory_.string() + "/";
    bool lookingUp = true;
    for (const std::string& component : dosPath.components) {
        if (&component == &dosPath.components.back() && lastComponent == NameCase::asGiven)
            lookingUp = false;
        std::optional<std::string> spelling;
        if (lookingUp && path.size() < PATH_MAX) spelling = existingSpelling(path, component);
        lookingUp = spelling.has_value();
        path += spelling.value_or(component) + "/";
    }
    path.pop_back();
    return path;
}

// The kind is looked at before the opening, so that no device is ever opened, and again on
// what was opened, which may have been put in the name's place meanwhile; without blocking, the
// opening of a FIFO that came in between cannot wait either.
std::unique_ptr<InputFile> DosFileSystem::openForReading(const std::string& name) {
    const std::filesystem::path file = linuxPath(name);
    refuseUnlessRegular(fileKindOf(file), name);
    // Not inherited by the terminal program that the run may start at its end.
    FileDescriptor opened(::open(file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!opened.valid()) throw NumberedError(numberFor(errno, FileCall::openForReading, file));
    struct stat status {};
    if (::fstat(opened.get(), &status) != 0)
        throw NumberedError(errorNumberFor(errno, FileCall::openForReading));
    refuseUnlessRegular(fileKindOf(status.st_mode), name);
    return std::make_unique<DescriptorInput>(std::move(opened));
}

std::unique_ptr<OutputFile> DosFileSystem::createForWriting(const std::string& name) {
    return createOutput(name, LockWait::refuse);
}

std::unique_ptr<OutputFile> DosFileSystem::createInTurn(const std::string& name) {
    return createOutput(name, LockWait::briefly);
}

std::unique_ptr<OutputFile> DosFileSystem::createOutput(const std::string& name, LockWait wait) {
    const std::filesystem::path file = linuxPath(name, NameCase::asGiven);
    refuseUnlessRegular(fileKindOf(file), name);
    try {
        return openOutput(file, wait);
    } catch (const std::system_error& error) {
        throw outputError(error, name, file);
    }
}

// The file a link leads to is removed, not the link: the file written anew in its place later
// in the run then is the link's target again, as for every replacement.
void DosFileSystem::remove(const std::string& name) {
    const std::filesystem::path file = linuxPath(name);
    try {
        const std::filesystem::path target = linkTarget(file);
        if (::unlink(target.c_str()) != 0)
            throw NumberedError(numberFor(errno, FileCall::other, target));
    } catch (const std::system_error& error) {
        throw outputError(error, name, file);
    }
}

std::unique_ptr<SharedFile> DosFileSystem::openShared(const std::string& name) {
    const std::filesystem::path file = linuxPath(name);
    refuseUnlessRegular(fileKindOf(file), name);
    try {
        return openSharedFile(file);
    } catch (const std::system_error& error) {
        throw NumberedError(numberFor(error.code().value(), FileCall::other, file));
    }
}

}  // namespace pelorin
