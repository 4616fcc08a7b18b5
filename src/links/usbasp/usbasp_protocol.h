#pragma once

#include <cstdint>

#include "links/usbasp/usb_transport.h"

namespace pelorin::usbasp {

// Where the firmware's requests are (firmware/usbasp.h of the USBasp firmware; dioannidis/usbasp
// 1.11 keeps Thomas Fischl's numbers): vendor requests to the device, every argument in the setup
// stage's wValue and wIndex, any answer in an IN data stage of at most 8 bytes.
inline constexpr std::uint16_t vendorId = 0x16C0;  // obdev's shared pair for libusb devices
inline constexpr std::uint16_t productId = 0x05DC;
inline constexpr std::uint16_t atmelVendorId = 0x03EB;  // the first releases (2005 to 2007)
inline constexpr std::uint16_t atmelProductId = 0xC7B4;
inline constexpr const char* manufacturer = "www.fischl.de";
inline constexpr const char* product = "USBasp";

inline constexpr std::uint8_t connect = 1;     // SCK code applied, pins driven, RST low
inline constexpr std::uint8_t disconnect = 2;  // every pin an input, the SPI unit off
inline constexpr std::uint8_t transmit = 3;    // one 4-byte frame out, the 4 bytes in
inline constexpr std::uint8_t enableProg = 5;  // RST handling and the probe: answers 0 or 1
inline constexpr std::uint8_t setIspSck = 10;  // the SCK code for the next CONNECT: answers 0
inline constexpr std::uint8_t getCapabilities = 127;

// GETCAPABILITIES, byte 0.
inline constexpr std::uint8_t capabilityTpi = 0x01;
inline constexpr std::uint8_t capabilitySerialWritable = 0x20;
inline constexpr std::uint8_t capabilityHidUart = 0x80;

// The release (bcdDevice) of dioannidis/usbasp 1.11, the first that holds RST high for an AT89
// part; the releases before it only pulse RST, so the part never enters programming mode.
inline constexpr std::uint16_t firstAt89Release = 0x0111;

// A vendor request to the device with an IN data stage of length bytes.
constexpr UsbControlSetup vendorIn(std::uint8_t request, std::uint16_t value = 0,
                                   std::uint16_t index = 0, std::uint16_t length = 0) {
    return {
        .requestType = 0xC0, .request = request, .value = value, .index = index, .length = length};
}

// A frame b0 b1 b2 b3 as TRANSMIT carries it: setup bytes 2 to 5 are b0 to b3.
constexpr UsbControlSetup transmitFrame(const std::uint8_t (&bytes)[4]) {
    return vendorIn(transmit, static_cast<std::uint16_t>(bytes[1] << 8 | bytes[0]),
                    static_cast<std::uint16_t>(bytes[3] << 8 | bytes[2]), 4);
}

// GET_DESCRIPTOR (USB 2.0, 9.4.3) of the device, 18 bytes, and of a string in a language.
inline constexpr UsbControlSetup deviceDescriptorRequest{
    .requestType = 0x80, .request = 6, .value = 0x0100, .index = 0, .length = 18};
constexpr UsbControlSetup stringDescriptorRequest(std::uint8_t index, std::uint16_t language) {
    return {.requestType = 0x80,
            .request = 6,
            .value = static_cast<std::uint16_t>(0x0300 | index),
            .index = language,
            .length = 255};
}

}  // namespace pelorin::usbasp
