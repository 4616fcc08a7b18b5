#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "isp/device_parts.h"
#include "isp/serial_link.h"

namespace pelorin {

// The first two bytes of a write or read frame for one address: bits 12 to 8 of the address in
// bits 7 to 3 of the command, bit 1 set for a write, bit 0 for a read; the address's low byte.
// Addresses 8192 and above give commands of 256 and more, which the link sends as 0x00.
struct FrameHeader {
    std::uint16_t command;
    std::uint8_t low;
};
FrameHeader writeFrameHeader(std::uint16_t address);
FrameHeader readFrameHeader(std::uint16_t address);

// Gives the device a reset pulse, leaves RST high, sends Programming Enable and, when
// eraseAnswer is exactly "J", Chip Erase, each followed by the time the device needs.
void enterProgrammingMode(const SerialLink& link, const std::string& eraseAnswer);

enum class VerifyOutcome {
    verified,     // the byte read back equal
    notVerified,  // it did not within the one-second window
};

// Writes one code byte and reads it back until it matches or one second has passed.
VerifyOutcome writeVerifyByte(const SerialLink& link, std::uint16_t address, std::uint8_t value);

// Reads one code byte, once.
std::uint8_t readCodeByte(const SerialLink& link, std::uint16_t address);

// Sends the part's Write Lock Bits frames for the mode, each followed by the time it needs.
void writeLockBits(const SerialLink& link, const DevicePart& part, int mode);

// The lock mode the part reports, 1 (none) to 4; nothing for a part that cannot report it.
std::optional<int> readLockMode(const SerialLink& link, const DevicePart& part);

}  // namespace pelorin
