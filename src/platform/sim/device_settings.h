#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pelorin {

// The device's code memory: 8 KB, 13 address bits.
inline constexpr int flashSize = 8192;
using FlashMemory = std::array<std::uint8_t, flashSize>;

// Lock bits 1 to 3; true is programmed. Only Chip Erase clears them.
using LockBits = std::array<bool, 3>;

// One fault the simulated device can have, to see how the programmer copes with it.
enum class DeviceFault {
    none,
    absent,  // nothing on the port: MISO stays high, every read answers FF
    locked,  // lock bit 1 set from the start: writes fail until a chip erase
    stuck,   // the cell at stuckAddress keeps its value
    slow,    // every write lasts 1.5 s
};

struct DeviceSettings {
    // A byte write is self-timed and erases the byte first; the real part needs about 2 ms.
    std::uint64_t writeTimeNs = 2'000'000;
    // Each SCK phase must last at least this long: the shift clock must stay below 1/40 of the
    // crystal frequency, which with a 12 MHz crystal leaves about 2 microseconds per phase.
    // 0 turns the check off.
    std::uint64_t sckMinimumNs = 2000;
    DeviceFault fault = DeviceFault::none;
    std::uint16_t stuckAddress = 0;

    bool operator==(const DeviceSettings&) const = default;
};

// The simulated board's device as the settings describe it.
struct SimulatedDeviceSettings {
    DeviceSettings device{};
    std::string memoryFile{};  // keeps the memory between runs as Intel HEX; "" for none

    bool operator==(const SimulatedDeviceSettings&) const = default;
};

}  // namespace pelorin
