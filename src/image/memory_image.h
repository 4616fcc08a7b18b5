#pragma once

#include <array>
#include <cstdint>

namespace pelorin {

// The device's code memory as the HEX file describes it: one value and one presence flag for
// every address from 0 to 8200. A later record for an address replaces the value.
struct MemoryImage {
    static constexpr int cellCount = 8201;

    std::array<std::uint8_t, cellCount> value{};
    std::array<bool, cellCount> present{};

    void store(std::uint16_t address, std::uint8_t byte) {
        value[address] = byte;
        present[address] = true;
    }
};

}  // namespace pelorin
