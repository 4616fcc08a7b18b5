#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "platform/production_record.h"

namespace pelorin {

// Takes the next serial number from the counter file, which holds it as decimal text ("42"
// and a line end; missing or empty: 1), in one turn of the file: a number up to largest is
// taken by replacing the file with the number after it, on the disk before this returns, so
// that a crash, a failed chip or another run at the same time never gives one number twice.
// A larger number is left in the file. After the largest number of 64 bits the file holds the
// one after it, 18446744073709551616, which no place takes. Raises a Refusal for a file that
// holds no number of at most 20 digits.
SerialNumberTake takeSerialNumber(FileSystem& files, const std::string& name,
                                  std::uint64_t largest);

}  // namespace pelorin
