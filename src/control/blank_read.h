#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "console/console.h"
#include "isp/device_parts.h"
#include "platform/file_system.h"

namespace pelorin {

enum class BlankReadOutcome {
    write,     // the memory goes into the file
    keepFile,  // every byte was FF and the file there holds more: it stays as it was
};

// A part without a signature answers FF from every cell both when it is erased and when nothing
// is connected (MISO pulled high). When every byte of the memory read so, one line says that
// the part is blank or not there; an existing file that holds anything the new file would not
// is then kept, and a line says so. A failure to read that file propagates as its
// NumberedError.
BlankReadOutcome checkBlankRead(Console& console, FileSystem& files, const DevicePart& part,
                                const std::string& fileName, std::span<const std::uint8_t> memory);

}  // namespace pelorin
