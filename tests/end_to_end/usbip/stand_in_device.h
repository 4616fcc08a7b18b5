#pragma once

// A stand-in for the USBasp until its model comes: the descriptors of a device 16c0:05dc with
// one vendor interface and its strings; every other request stalls.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "end_to_end/usbip/usbip_protocol.h"

namespace pelorin::testing::usbip {

inline std::vector<std::uint8_t> stringDescriptor(std::u16string_view text) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(2 + 2 * text.size()), 3};
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

inline std::optional<std::vector<std::uint8_t>> standInControl(const SetupPacket& setup,
                                                               std::span<const std::uint8_t>) {
    constexpr std::uint8_t getDescriptor = 6, setConfiguration = 9, setInterface = 11;
    if (setup.requestType == 0x00 && setup.request == setConfiguration) return {{}};
    if (setup.requestType == 0x01 && setup.request == setInterface) return {{}};
    if (setup.requestType != 0x80 || setup.request != getDescriptor) return std::nullopt;
    switch (setup.value) {
        case 0x0100:
            return {{18, 1, 0x10, 0x01, 0xFF, 0, 0, 8, 0xC0, 0x16, 0xDC, 0x05, 0x04, 0x01, 1, 2,
                     3, 1}};
        case 0x0200:
            return {{9, 2, 18, 0, 1, 1, 0, 0x80, 50, 9, 4, 0, 0, 0, 0xFF, 0, 0, 0}};
        case 0x0300: return {{4, 3, 0x09, 0x04}};
        case 0x0301: return stringDescriptor(u"www.fischl.de");
        case 0x0302: return stringDescriptor(u"USBasp");
        case 0x0303: return stringDescriptor(u"0000");
        default: return std::nullopt;
    }
}

}  // namespace pelorin::testing::usbip
