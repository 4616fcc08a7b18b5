#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/production_record.h"

namespace pelorin {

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
