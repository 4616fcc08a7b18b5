#pragma once

#include <cstdint>

namespace pelorin {

// The numbers of the console's error table; error_texts.cpp holds their German texts. The
// numbers are the ones users know from the DOS program's reports.
enum class ErrorNumber : std::int16_t {
    illegalFunctionCall = 5,
    overflow = 6,
    outOfMemory = 7,
    badFileNumber = 52,  // a file used after it was closed; the table has no text for it
    fileNotFound = 53,
    deviceIoError = 57,
    diskFull = 61,
    inputPastEnd = 62,
    badFileName = 64,
    tooManyFiles = 67,  // the process or the system has no file descriptor left
    deviceUnavailable = 68,
    permissionDenied = 70,
    diskNotReady = 71,
    diskMediaError = 72,
    pathFileAccessError = 75,
    pathNotFound = 76,
};

}  // namespace pelorin
