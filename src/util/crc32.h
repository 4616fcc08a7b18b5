#pragma once

#include <cstdint>
#include <span>

namespace pelorin {

// CRC-32 as zip, PNG and the `crc32` tool compute it (IEEE 802.3: reflected polynomial
// EDB88320h, start and final XOR FFFFFFFFh): "123456789" gives CBF43926h.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

}  // namespace pelorin
