#pragma once

#include <cstdint>

namespace pelorin {

// Which kind of call failed decides the number of an error that the table does not name:
// a file that cannot be opened for reading is "not found", any other failure a device error.
enum class FileCall { openForReading, other };

// The number of the console's error table for a Linux errno value. ENOENT gives 53; whether it
// was a directory on the way that is missing (76) only a look at the path can tell.
std::int16_t errorNumberFor(int errorCode, FileCall call);

}  // namespace pelorin
