#pragma once

#include "errors/error_number.h"

namespace pelorin {

// Which kind of call failed decides the number of an error that the table does not name:
// a file that cannot be opened for reading is "not found", any other failure a device error.
enum class FileCall { openForReading, other };

// The number of the console's error table for a Linux errno value. ENOENT gives fileNotFound;
// whether it was a directory on the way that is missing (pathNotFound) only a look at the path
// can tell.
ErrorNumber errorNumberFor(int errorCode, FileCall call);

}  // namespace pelorin
