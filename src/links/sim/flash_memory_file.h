#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "links/sim/device_settings.h"

namespace pelorin {

// A memory file that cannot be read; the message names the line and what is wrong with it.
class FlashFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the device keeps between runs: its memory and its lock bits, in one file so that they
// are always written together (a locked device stays locked until an erase, as a real one).
struct KeptFlash {
    FlashMemory memory;
    LockBits lockBits{};

    bool operator==(const KeptFlash&) const = default;
};

// The memory as Intel HEX text: data records of 16 bytes, records that hold only FF left out
// (an erased cell is FF), then the end-of-file record; lines end in CR LF. Lock bits that are
// set follow the memory as one byte at 830000h, far outside every 8051's code space (an
// extended linear address record of 0083, then a data record at 0000), where AVR toolchains
// keep the lock byte in a HEX file: bit 0 is lock bit 1, a 1 programmed. Without lock bits
// there is no such record, so the file of an unlocked device is plain Intel HEX.
std::string flashToHex(const FlashMemory& memory, const LockBits& lockBits = {});

// The memory and lock bits an Intel HEX text describes; cells that no record supplies hold
// FF. Takes data and end-of-file records, and address records of 0 (and of 0083 for the lock
// byte); anything else, a bad checksum or an address beyond the 8 KB raise FlashFileError.
KeptFlash keptFlashFromHex(std::string_view text);
// The memory alone.
FlashMemory flashFromHex(std::string_view text);

}  // namespace pelorin
