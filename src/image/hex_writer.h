#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "image/intel_hex.h"
#include "platform/file_system.h"

namespace pelorin {

// One record line: ":", the byte count, the address, the type, the data and the checksum that
// makes the sum of them all 0 in its low eight bits; upper-case digits, ending in CR LF.
std::string hexRecordLine(RecordType type, std::uint16_t address,
                          std::span<const std::uint8_t> data);

// Memory from address 0 as data records of 16 bytes, records that hold only FF left out (an
// erased cell is FF, so the file says only what was programmed). For up to 64 KB.
std::string hexDataRecords(std::span<const std::uint8_t> memory);

// The same, then the end-of-file record: the whole Intel HEX text.
std::string hexTextOfMemory(std::span<const std::uint8_t> memory);

// Writes the memory as Intel HEX into the file and commits it; the file takes its name's place
// only when it is complete, so a failure leaves the old file as it was. Raises the file
// system's errors.
void writeHexFile(OutputFile& file, std::span<const std::uint8_t> memory);

}  // namespace pelorin
