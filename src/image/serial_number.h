#pragma once

#include <cstdint>
#include <vector>

#include "image/memory_image.h"

namespace pelorin {

enum class SerialFormat {
    binary,  // the number's bytes, most significant first
    ascii,   // its decimal digits, with leading zeros
};

// Where each chip's serial number goes in the image, and in which form.
struct SerialNumberPlace {
    static constexpr int longest = 8;  // bytes

    std::uint16_t address = 0;
    int length = 1;  // bytes, 1 to longest
    SerialFormat format = SerialFormat::binary;

    bool operator==(const SerialNumberPlace&) const = default;
};

// The largest number that fits the place: FFh for one binary byte, 99 for two ASCII digits.
std::uint64_t largestSerialNumber(const SerialNumberPlace& place);

// The number's bytes as they go into the memory, for a number that fits.
std::vector<std::uint8_t> serialNumberBytes(const SerialNumberPlace& place, std::uint64_t number);

// Puts the bytes of a number that fits into the image, as a data record would.
void stampSerialNumber(MemoryImage& image, const SerialNumberPlace& place, std::uint64_t number);

// The place's addresses at which the image holds data of its own already.
std::vector<std::uint16_t> occupiedAddresses(const MemoryImage& image,
                                             const SerialNumberPlace& place);

}  // namespace pelorin
