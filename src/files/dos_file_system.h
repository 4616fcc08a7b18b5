#pragma once

#include <filesystem>

#include "files/locked_file.h"
#include "platform/file_system.h"

namespace pelorin {

// DOS file names on the Linux file system. "\" separates directories like "/", a drive letter
// is dropped, and a name that exists only in another case is found as DOS would find it,
// provided that just one entry matches. Linux errors become the console's error numbers.
class DosFileSystem : public FileSystem {
public:
    // Relative names start at workingDirectory; "." follows the process's current directory.
    explicit DosFileSystem(std::filesystem::path workingDirectory = ".");

    std::unique_ptr<InputFile> openForReading(const std::string& name) override;
    // Writes the file under the name as given (directories on the way are found as above) and
    // replaces an existing one with its permission bits, locked while it is written
    // (files/dos_output_files.h). A link is followed as the kernel would follow it.
    std::unique_ptr<OutputFile> createForWriting(const std::string& name) override;
    // The same, another run's lock awaited for up to a few seconds.
    std::unique_ptr<OutputFile> createInTurn(const std::string& name) override;
    // Removes the file, or the file a link leads to.
    void remove(const std::string& name) override;
    // Found as above; a name that is no file is refused as openForReading refuses it.
    std::unique_ptr<SharedFile> openShared(const std::string& name) override;

    // Where a name leads, as the openings above find it, without opening anything: for reading
    // and for a shared file, and for writing (its own name as given). Raises badFileName for a
    // name that can name no file.
    std::filesystem::path inputPath(const std::string& name) const { return linuxPath(name); }
    std::filesystem::path outputPath(const std::string& name) const {
        return linuxPath(name, NameCase::asGiven);
    }

private:
    enum class NameCase { asFound, asGiven };
    std::unique_ptr<OutputFile> createOutput(const std::string& name, LockWait wait);
    std::filesystem::path linuxPath(const std::string& dosName,
                                    NameCase lastComponent = NameCase::asFound) const;

    std::filesystem::path workingDirectory_;
};

}  // namespace pelorin
