#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/console.h"
#include "isp/device_commands.h"
#include "isp/device_parts.h"
#include "run/run_state.h"

namespace pelorin {

enum class ProgrammingOutcome {
    complete,
    verifyFailed,
    lockNotSet,  // every byte verified, but the part reports another lock mode than was set
    // Not there, not the chosen part or locked: nothing written, and nothing erased unless
    // the erase was asked for and lock mode 3 or 4 hid the signature until then.
    deviceRefused,
};

// Where the run's part came from: named (PELORIN_DEVICE), or found by the signature, which a
// part locked in mode 3 or 4 shows only once Chip Erase has cleared its lock bits.
enum class PartChoice {
    named,
    bySignature,
};

// What a run found, for a record of the chip.
struct ProgrammingReport {
    ProgrammingOutcome outcome = ProgrammingOutcome::complete;
    const DevicePart* part = nullptr;            // the part the chip was taken for
    DeviceEntry entry;                           // what the device answered when entered
    std::optional<std::uint16_t> failedAddress;  // the byte that did not verify
    std::optional<std::string> refusal;          // why the device was not written, unframed
};

// Enters programming mode (erasing for "J"), then writes and verifies every present byte in
// address order with the progress rows; stops at the first byte that does not verify. When the
// device is found unfit to be erased or written, one line says why and nothing is sent to it;
// one whose lock bits hide its signature is erased first, when asked, to be known by it. A part
// found by the signature then gives way to the one whose signature the erase uncovered, where
// that part holds the image. When every byte verified, sets the lock mode the options ask for.
ProgrammingReport programChip(Console& console, const DeviceLink& device, const DevicePart& part,
                              const RunState& state, PartChoice choice = PartChoice::named);

// The same when nothing but the outcome counts.
ProgrammingOutcome programImage(Console& console, const DeviceLink& device, const DevicePart& part,
                                const RunState& state);

}  // namespace pelorin
