#pragma once

#include <optional>
#include <string>

#include "console/console.h"
#include "errors/refusal.h"
#include "isp/device_commands.h"
#include "isp/device_parts.h"
#include "platform/isp_link.h"

namespace pelorin {

// What the run is about to do with the device it entered.
enum class DeviceUse {
    programWithoutErase,
    programWithErase,
    read,     // into a file: nothing is erased or written
    compare,  // with a file: nothing is erased or written
};

// "1E 52 06".
std::string signatureText(const std::array<std::uint8_t, 3>& signature);

// The line (in the frame of the programming-error line) that says why the device must not be
// used so, or nothing when it may: a device that does not answer or is another part is never
// used; one whose lock bits hide its signature is not written, as it is not known (a run that
// may erase it erases it first and asks again), nor read or compared, as it answers FF
// whatever it holds; one in lock mode 2 refuses every write, so it is written only after an
// erase.
std::optional<std::string> deviceRefusalLine(const DevicePart& part, const DeviceEntry& entry,
                                             DeviceUse use);

// The same without its frame, for a record of the chip.
std::optional<std::string> deviceRefusalText(const DevicePart& part, const DeviceEntry& entry,
                                             DeviceUse use);

// Below a failure that a crystal set too high would cause (no answer, a byte that does not read
// back), where the run has the setting: the line that points at it.
void showCrystalHint(Console& console, const DeviceLink& device);

// Whether a refusal of the device may come of a crystal set too high, which makes the part miss
// bits, so that its answers read as no answer, a lock or a signature of no part: every refusal
// but one naming another part.
bool crystalMayBeTheCause(const DeviceEntry& entry);

// A part whose frames the link can't send (the AT89S8252's three bytes through a programmer
// that takes whole 4-byte instructions), refused naming the parts it can program; nothing for a
// part it can.
std::optional<Refusal> linkRefusal(const DevicePart& part, const LinkAbilities& abilities);

}  // namespace pelorin
