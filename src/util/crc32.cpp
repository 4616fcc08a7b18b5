#include "util/crc32.h"

namespace pelorin {

// Bit by bit: an image of 8 KB takes some 64 000 steps, nothing beside a chip's programming.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    constexpr std::uint32_t reflectedPolynomial = 0xEDB88320;
    std::uint32_t remainder = 0xFFFFFFFF;
    for (const std::uint8_t byte : bytes) {
        remainder ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            remainder = (remainder >> 1) ^ ((remainder & 1) != 0 ? reflectedPolynomial : 0);
    }
    return ~remainder;
}

}  // namespace pelorin
