#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "console/console.h"
#include "isp/device_commands.h"
#include "isp/device_parts.h"
#include "run/run_state.h"

namespace pelorin {

// Enters programming mode without erasing, reads the part's whole memory once, from address
// 0, with the progress rows, and says so below them where the part reports that its lock bits
// hide the code. Returns the bytes read; nothing when the device does not answer or is another
// part, which one line says.
std::optional<std::vector<std::uint8_t>> readDevice(Console& console, const DeviceLink& device,
                                                    const DevicePart& part);

enum class ComparisonOutcome {
    equal,
    different,
    deviceRefused,  // no answer, or another part: nothing was read
};

// Enters programming mode without erasing and reads every present byte of the image once, in
// address order, with the progress rows; stops at the first byte that differs with a line that
// names its address, the device's byte and the file's byte. Nothing is written.
ComparisonOutcome compareImage(Console& console, const DeviceLink& device, const DevicePart& part,
                               const RunState& state);

}  // namespace pelorin
