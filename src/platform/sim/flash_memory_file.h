#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/sim/device_settings.h"

namespace pelorin {

// A memory file that cannot be read; the message names the line and what is wrong with it.
class FlashFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The memory as Intel HEX text: data records of 16 bytes, records that hold only FF left out
// (an erased cell is FF), then the end-of-file record; lines end in CR LF.
std::string flashToHex(const FlashMemory& memory);

// The memory an Intel HEX text describes; cells that no record supplies hold FF. Takes data
// and end-of-file records, and address records of 0; anything else, a bad checksum or an
// address beyond the 8 KB raise FlashFileError.
FlashMemory flashFromHex(std::string_view text);

// The memory kept in a file, or nothing when the file does not exist.
std::optional<FlashMemory> readFlashFile(const std::string& path);

// Writes the whole file beside the old one and renames it over, so an interrupted write never
// leaves half a memory behind. Raises FlashFileError.
void writeFlashFile(const std::string& path, const FlashMemory& memory);

}  // namespace pelorin
