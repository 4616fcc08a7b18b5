#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "isp/device_parts.h"
#include "platform/clock.h"
#include "platform/isp_link.h"

namespace pelorin {

// What entering programming mode found about the device.
enum class EntryOutcome {
    ready,            // in programming mode; the chosen part, as far as it can tell
    noAnswer,         // Programming Enable was not echoed, however often it was tried
    signatureHidden,  // lock mode 3 or 4 hides the signature, so the part is not known
    wrongSignature,   // the signature is not the chosen part's
    // The lock bits say mode 3 or 4, which hides the signature, yet a part's signature came: an
    // answer was misread, as bits are when the clock runs too fast for the part.
    lockContradicted,
};

// The device's serial programming interface and the clock that times what the part needs
// beyond the link's own waits (the AT89S5x erase's longest time, the verify window), and the
// target's crystal where the run knows it (PELORIN_CRYSTAL), which times the write cycle.
struct DeviceLink {
    IspLink& link;
    Clock& clock;
    std::optional<std::uint32_t> crystalHz{};
};

struct DeviceEntry {
    EntryOutcome outcome = EntryOutcome::ready;
    int lockMode = 1;                         // as the part reported it; 1 where it can't
    std::array<std::uint8_t, 3> signature{};  // as read, for a part that has one
};

// Puts the device into programming mode (the link's reset pulse) and sends Programming Enable,
// followed by the time the device needs. A part that echoes it gets up to three tries, each with a
// fresh reset pulse, and is then asked for its lock bits and signature.
DeviceEntry enterProgrammingMode(const DeviceLink& device, const DevicePart& part);

// Asks a part in programming mode for its lock bits and, unless they hide it, its signature.
DeviceEntry identifyDevice(const DeviceLink& device, const DevicePart& part);

// Whether the answer to the erase question asks for Chip Erase: exactly "J".
bool eraseAsked(const std::string& eraseAnswer);

// Sends Chip Erase and waits until the part is done with it.
void eraseDevice(const DeviceLink& device, const DevicePart& part);

enum class VerifyOutcome {
    verified,     // the byte read back equal
    notVerified,  // it did not within the one-second window
};

// Writes one code byte, waits the part's write cycle if it has no data polling, and reads the
// byte back until it matches or one second has passed. A value that a write would not change
// (FF on a part whose write only clears bits) is not written but read once.
VerifyOutcome writeVerifyByte(const DeviceLink& device, const DevicePart& part,
                              std::uint16_t address, std::uint8_t value);

// The same for a run of bytes from firstAddress on, for a part that times its writes (a write
// cycle to wait out, no DATA polling): every write and its read-back go to the link in one
// exchange, so that a programmer that sends frames ahead of their answers waits for no round
// trip per byte; a byte that did not read back equal is then read again until it matches or
// its window has passed. Another part gets one byte at a time. Returns how many bytes from the
// first verified: a run stops at the first that did not, but the bytes of the run after it
// have been written all the same.
std::size_t writeVerifyBytes(const DeviceLink& device, const DevicePart& part,
                             std::uint16_t firstAddress, std::span<const std::uint8_t> values);

// Reads a whole page, 256 bytes from page x 256 on, in one frame; only for a part with
// readCodePage on a link with longAnswers.
void readCodePage(const DeviceLink& device, const DevicePart& part, int page,
                  std::span<std::uint8_t, codePageSize> bytes);

// Reads one code byte, once.
std::uint8_t readCodeByte(const DeviceLink& device, const DevicePart& part, std::uint16_t address);

// Reads bytes.size() code bytes from firstAddress on, one read frame each, handed to the link in
// one exchange, so that a programmer may send them ahead of their answers.
void readCodeBytes(const DeviceLink& device, const DevicePart& part, std::uint16_t firstAddress,
                   std::span<std::uint8_t> bytes);

// Sends the part's Write Lock Bits frames for the mode, each followed by the time it needs.
void writeLockBits(const DeviceLink& device, const DevicePart& part, int mode);

// The lock mode the part reports, 1 (none) to 4; nothing for a part that cannot report it.
std::optional<int> readLockMode(const DeviceLink& device, const DevicePart& part);

}  // namespace pelorin
