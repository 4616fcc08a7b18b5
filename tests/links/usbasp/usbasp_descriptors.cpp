#include "links/usbasp/usbasp_descriptors.h"

namespace pelorin::testing {
namespace {

bool isDioannidis(UsbaspFirmware firmware) {
    return firmware == UsbaspFirmware::dioannidis111;
}

// A string descriptor: its length, type 3, the text in UTF-16LE.
std::vector<std::uint8_t> stringOf(const std::string& text) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(2 + 2 * text.size()), 0x03};
    for (char character : text) {
        bytes.push_back(static_cast<std::uint8_t>(character));
        bytes.push_back(0);
    }
    return bytes;
}

// A HID interface's class descriptor: HID 1.01, one report descriptor of 34 bytes.
void appendHid(std::vector<std::uint8_t>& bytes) {
    bytes.insert(bytes.end(), {0x09, 0x21, 0x01, 0x01, 0x00, 0x01, 0x22, 0x22, 0x00});
}

}  // namespace

// bcdUSB 2.01 (for the BOS) with dioannidis, 1.10 before; class 0 (per interface), max packet
// 8; 16c0:05dc (obdev's shared pair for libusb devices) or 03eb:c7b4; bcdDevice 1.11, 1.04
// (2011) or 1.00; strings 1 and 2, and 3 for the serial number.
std::vector<std::uint8_t> deviceDescriptor(UsbaspFirmware firmware) {
    switch (firmware) {
        case UsbaspFirmware::dioannidis111:
            return {0x12, 0x01, 0x01, 0x02, 0x00, 0x00, 0x00, 0x08, 0xC0,
                    0x16, 0xDC, 0x05, 0x11, 0x01, 0x01, 0x02, 0x03, 0x01};
        case UsbaspFirmware::fischl2011:
            return {0x12, 0x01, 0x10, 0x01, 0xFF, 0x00, 0x00, 0x08, 0xC0,
                    0x16, 0xDC, 0x05, 0x04, 0x01, 0x01, 0x02, 0x00, 0x01};
        case UsbaspFirmware::atmelIds:
            return {0x12, 0x01, 0x10, 0x01, 0xFF, 0x00, 0x00, 0x08, 0xEB,
                    0x03, 0xB4, 0xC7, 0x00, 0x01, 0x01, 0x02, 0x00, 0x01};
    }
    return {};
}

// dioannidis: 75 bytes, three interfaces: 0 the vendor interface (no endpoints), 1 a HID
// interface with interrupt endpoints 81h and 01h (10 ms), 2 a HID interface with 82h (50 ms);
// bus powered, 500 mA. The older ones: the vendor interface alone, 50 mA.
std::vector<std::uint8_t> configurationDescriptor(UsbaspFirmware firmware) {
    if (!isDioannidis(firmware))
        return {0x09, 0x02, 0x12, 0x00, 0x01, 0x01, 0x00, 0x80, 0x19,
                0x09, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::vector<std::uint8_t> bytes{0x09, 0x02, 0x4B, 0x00, 0x03, 0x01, 0x00, 0x80, 0xFA,
                                    0x09, 0x04, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x02,
                                    0x09, 0x04, 0x01, 0x00, 0x02, 0x03, 0x00, 0x00, 0x02};
    appendHid(bytes);
    bytes.insert(bytes.end(), {0x07, 0x05, 0x81, 0x03, 0x08, 0x00, 0x0A,  //
                               0x07, 0x05, 0x01, 0x03, 0x08, 0x00, 0x0A,  //
                               0x09, 0x04, 0x02, 0x00, 0x01, 0x03, 0x00, 0x00, 0x02});
    appendHid(bytes);
    bytes.insert(bytes.end(), {0x07, 0x05, 0x82, 0x03, 0x08, 0x00, 0x32});
    return bytes;
}

// 33 bytes: the header and the Microsoft OS 2.0 platform capability (vendor code 5Dh, a set of
// 446 bytes), which only Windows asks for.
std::optional<std::vector<std::uint8_t>> bosDescriptor(UsbaspFirmware firmware) {
    if (!isDioannidis(firmware)) return std::nullopt;
    return std::vector<std::uint8_t>{0x05, 0x0F, 0x21, 0x00, 0x01, 0x1C, 0x10, 0x05, 0x00,
                                     0xDF, 0x60, 0xDD, 0xD8, 0x89, 0x45, 0xC7, 0x4C, 0x9C,
                                     0xD2, 0x65, 0x9D, 0x9E, 0x64, 0x8A, 0x9F, 0x00, 0x00,
                                     0x03, 0x06, 0xBE, 0x01, 0x5D, 0x00};
}

// A vendor page of 8-byte input, output and feature reports (the UART bridge).
std::optional<std::vector<std::uint8_t>> hidReportDescriptor(UsbaspFirmware firmware) {
    if (!isDioannidis(firmware)) return std::nullopt;
    return std::vector<std::uint8_t>{0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08,
                                     0x15, 0x01, 0x26, 0xFF, 0x00, 0x95, 0x08, 0x09, 0x01,
                                     0x81, 0x02, 0x95, 0x08, 0x09, 0x01, 0x91, 0x02, 0x95,
                                     0x08, 0x09, 0x01, 0xB2, 0x02, 0x01, 0xC0};
}

std::optional<std::vector<std::uint8_t>> stringDescriptor(UsbaspFirmware firmware, int index,
                                                          const std::string& serialNumber) {
    switch (index) {
        case 0: return std::vector<std::uint8_t>{0x04, 0x03, 0x09, 0x04};
        case 1: return stringOf("www.fischl.de");
        case 2: return stringOf("USBasp");
        case 3:
            if (isDioannidis(firmware)) return stringOf(serialNumber);
            return std::nullopt;
        default: return std::nullopt;
    }
}

}  // namespace pelorin::testing
