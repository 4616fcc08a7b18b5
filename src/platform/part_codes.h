#pragma once

#include <cstdint>

namespace pelorin {

// What a programmer that keeps parts of its own is told of the target as it opens, from the
// parts table: an STK500 programmer's device code (Set Device) and the flash size. The frames
// it carries are every part's alike.
struct PartCodes {
    std::uint8_t stk500DeviceCode = 0;
    std::uint32_t flashBytes = 0;

    bool operator==(const PartCodes&) const = default;
};

}  // namespace pelorin
