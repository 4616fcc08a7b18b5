#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace pelorin {

// What the log keeps of one chip. Texts are code page 437, as everywhere in the program.
struct ChipRecord {
    WallTime started;
    double seconds = 0.0;                       // from taking the number to the chip's end
    std::optional<std::uint64_t> serialNumber;  // the number the chip holds
    std::string part;                           // AT89S8252
    std::string signature;                      // "1E 52 06" as read; "" where none was
    std::string hexFileName;                    // a Linux path in the bytes Linux names it by
    std::optional<std::uint32_t> crc;  // of the image as programmed (image/image_checksum.h)
    std::string result;                // ok, failed at 0123, failed: ..., refused: ...
};

// The first line of every log, with its line end.
std::string logHeader();

// "2025-03-14T09:26:53+01:00": ISO 8601, the local time with its offset from UTC.
std::string isoLocalTime(const WallTime& time);

// One line of CSV (RFC 4180, CR LF), in UTF-8 for the spreadsheets and tools that read it:
// time, serial, part, signature, file, crc32 (8 hex digits), result, seconds (one decimal).
std::string logLine(const ChipRecord& record);

// Adds the chip's line to the log in one turn of the file, the header line first when the file
// is new, a line end first when its last line was cut short; on the disk when this returns.
void appendToLog(FileSystem& files, const std::string& name, const ChipRecord& record);

}  // namespace pelorin
