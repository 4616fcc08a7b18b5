#pragma once

#include <filesystem>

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
    // Replaces an existing file of the name, found as above, and keeps its permission bits.
    std::unique_ptr<OutputFile> createForWriting(const std::string& name) override;
    void remove(const std::string& name) override;

private:
    std::filesystem::path linuxPath(const std::string& dosName) const;

    std::filesystem::path workingDirectory_;
};

}  // namespace pelorin
