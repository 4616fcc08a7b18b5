#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/file_system.h"

namespace pelorin {

// Memory from address 0 as Intel HEX: data records of 16 bytes, records that hold only FF
// left out (an erased cell is FF, so the file says only what was programmed), then the
// end-of-file record; upper-case digits, lines ending in CR LF. For up to 64 KB.
std::string hexTextOfMemory(std::span<const std::uint8_t> memory);

// Writes the memory as Intel HEX into the file and commits it; the file takes its name's place
// only when it is complete, so a failure leaves the old file as it was. Raises the file
// system's errors.
void writeHexFile(OutputFile& file, std::span<const std::uint8_t> memory);

}  // namespace pelorin
