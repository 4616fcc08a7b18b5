#pragma once

#include <filesystem>
#include <string>

#include "links/sim/flash_memory_file.h"
#include "os/file_descriptor.h"

namespace pelorin {

// The file that keeps the simulated device's memory and lock bits from one run to the next, taken
// up when the run starts, before the screen opens, so that whatever would keep the run from storing
// the memory shows before the device is programmed. It follows the parameter file's rules:
// - a symbolic link leads to the file that is read and replaced; the link stays;
// - a directory, a device, a FIFO or a socket is refused without being opened, as are links
//   that go round in a circle;
// - a missing file is created empty (an erased memory), which shows at once that its directory
//   is there and can be written to; an existing one must be writable;
// - it stays locked while the run uses it: a second run with the same file is refused, where
//   the later run's write would have lost the earlier run's;
// - at most 1 MB of it is read.
// Failures raise FlashFileError with a message that says what is wrong.
class KeptMemoryFile {
public:
    explicit KeptMemoryFile(const std::string& name);

    // The memory and lock bits the file held when the run started.
    const KeptFlash& kept() const { return kept_; }

    // Replaces the file, as the parameter file is replaced: the new text takes the old one's
    // place in one rename, with its permission bits.
    void write(const KeptFlash& kept);

private:
    std::filesystem::path target_;
    FileDescriptor locked_;
    KeptFlash kept_{};
};

}  // namespace pelorin
