#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "links/sim/simulated_part.h"

namespace pelorin {

// The device's code memory as the memory file keeps it: 8 KB, 13 address bits. A part with less
// memory uses the cells from 0 and leaves the others erased.
inline constexpr int flashSize = 8192;
using FlashMemory = std::array<std::uint8_t, flashSize>;

// A memory whose every cell is erased (FF).
inline FlashMemory erasedFlash() {
    FlashMemory memory;
    memory.fill(0xFF);
    return memory;
}

// Lock bits 1 to 3; true is programmed. Only Chip Erase clears them.
using LockBits = std::array<bool, 3>;

// One fault the simulated device can have, to see how the programmer copes with it.
enum class DeviceFault {
    none,
    absent,  // nothing on the port: MISO stays high, every read answers FF
    locked,  // locked in lockMode from the start: writes fail until a chip erase
    stuck,   // the cell at stuckAddress keeps its value
    slow,    // every write lasts 1.5 s
};

struct DeviceSettings {
    SimulatedPart part = SimulatedPart::at89s8252;
    // How long a self-timed byte write lasts; nothing: as long as the part's datasheet says.
    std::optional<std::uint64_t> writeTimeNs{};
    // Each SCK phase must last at least this long; nothing: the part's datasheet minimum with
    // its crystal. 0 turns the check off.
    std::optional<std::uint64_t> sckMinimumNs{};
    // The crystal the part runs on, in Hz (PELORIN_SIM_CRYSTAL, else PELORIN_CRYSTAL); it sets
    // the part's shortest SCK phase and, where it counts, its write time. Nothing: the figures
    // the models have always had, those of a 12 MHz crystal.
    std::optional<std::uint32_t> crystalHz{};
    DeviceFault fault = DeviceFault::none;
    std::uint16_t stuckAddress = 0;
    // The lock-bit mode of a locked device: 2 stops writes, 3 also reads, 4 also external code.
    int lockMode = 2;

    // How long a byte write lasts on a part whose datasheet gives datasheetNs.
    std::uint64_t byteWriteNs(std::uint64_t datasheetNs) const {
        constexpr std::uint64_t slowWriteNs = 1'500'000'000;
        return fault == DeviceFault::slow ? slowWriteNs : writeTimeNs.value_or(datasheetNs);
    }

    // Whether the cell at address keeps its value whatever is written to it.
    bool keepsCell(int address) const {
        return fault == DeviceFault::stuck && address == stuckAddress;
    }

    bool operator==(const DeviceSettings&) const = default;
};

// The lock bits a device starts with: those kept from before, and for a device locked from
// the start those of its lock mode (mode 2 adds lock bit 1, 3 lock bit 2, 4 lock bit 3).
inline LockBits lockBitsAtStart(const DeviceSettings& settings, LockBits kept) {
    if (settings.fault != DeviceFault::locked) return kept;
    for (int mode = 2; mode <= settings.lockMode; ++mode) kept[mode - 2] = true;
    return kept;
}

// The simulated board's device as the settings describe it.
struct SimulatedDeviceSettings {
    DeviceSettings device{};
    std::string memoryFile{};  // keeps the memory between runs as Intel HEX; "" for none

    bool operator==(const SimulatedDeviceSettings&) const = default;
};

}  // namespace pelorin
