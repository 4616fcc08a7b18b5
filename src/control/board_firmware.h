#pragma once

#include <functional>
#include <string>

#include "image/memory_image.h"
#include "platform/board_boot_loader.h"
#include "platform/file_system.h"

namespace pelorin {

// A line for the person at the bench (code page 437).
using SayLine = std::function<void(const std::string& line)>;

// Writes the pages of the image from the first to the last that holds data (a byte no record
// gives as FF, as erased flash reads) through the boot loader, reads every page back and
// compares it, then leaves the boot loader so that the board starts what was written. Returns
// false when a page read back otherwise than it was written.
bool writeBoardFirmware(BoardBootLoader& loader, const MemoryImage& image, const SayLine& say);

// The whole of --arduino-firmware: the HEX file read (refused whole as a programming run
// refuses one, a byte in the boot section among its faults), the boot loader opened, the
// firmware written and read back, and how to go back to ArduinoISP. Returns the exit status.
// A refusal of the board propagates.
int loadBoardFirmware(BoardBootLoader& loader, FileSystem& files, const std::string& fileName,
                      const SayLine& say);

}  // namespace pelorin
