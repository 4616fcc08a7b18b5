#pragma once

#include "platform/file_system.h"

namespace pelorin {

// DOS file names on the Linux file system.
class DosFileSystem : public FileSystem {
public:
    std::unique_ptr<InputFile> openForReading(const std::string& name) override;
    std::unique_ptr<OutputFile> createForWriting(const std::string& name) override;
    void remove(const std::string& name) override;
};

}  // namespace pelorin
