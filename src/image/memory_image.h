#pragma once

#include <cstdint>
#include <vector>

namespace pelorin {

// The device's code memory as the HEX file describes it: one value and one presence flag for
// every address from 0 to cellCount() - 1, as many as the part's image has (8201 for the
// default part, whose image reaches past its 8 KB: kept on purpose for the HEX files made for
// it). A later record for an address replaces the value.
struct MemoryImage {
    static constexpr int defaultCellCount = 8201;

    explicit MemoryImage(int cellCount = defaultCellCount)
        : value(static_cast<std::size_t>(cellCount)),
          present(static_cast<std::size_t>(cellCount)) {}

    int cellCount() const { return static_cast<int>(value.size()); }

    // How many present cells follow one another from address on, at most longest.
    int presentRunLength(int address, int longest) const {
        int length = 0;
        while (length < longest && address + length < cellCount() && present[address + length])
            ++length;
        return length;
    }

    void store(std::uint16_t address, std::uint8_t byte) {
        value[address] = byte;
        present[address] = true;
    }

    std::vector<std::uint8_t> value;
    std::vector<bool> present;
};

}  // namespace pelorin
