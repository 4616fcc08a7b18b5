#pragma once

// The messages of the kernel's USB/IP protocol between its host controller (vhci-hcd, the
// client) and a device's server, as Documentation/usb/usbip_protocol.rst describes them once
// a device is attached: every message starts with a 48-byte header of big-endian 32-bit
// fields (a basic header of command, seqnum, devid, direction and endpoint, then the
// command's own fields); the setup packet of a control transfer is the 8 bytes as on the bus.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "links/usbasp/usb_transport.h"

namespace pelorin::testing::usbip {

inline constexpr std::size_t headerSize = 48;
using Header = std::array<std::uint8_t, headerSize>;

enum class Command : std::uint32_t { submit = 1, unlink = 2, submitReply = 3, unlinkReply = 4 };

enum class Direction : std::uint32_t { out = 0, in = 1 };

// USBIP_CMD_SUBMIT: an URB. An OUT transfer's data follow the header (transferLength bytes).
struct Submit {
    std::uint32_t seqnum = 0;
    Direction direction = Direction::out;
    std::uint32_t endpoint = 0;
    std::uint32_t transferLength = 0;
    std::uint32_t packetCount = 0;  // of an isochronous transfer; kept for the reply
    UsbControlSetup setup;          // its 16-bit fields little-endian on the bus
};

// USBIP_CMD_UNLINK: the host gives up the submit numbered unlinkSeqnum.
struct Unlink {
    std::uint32_t seqnum = 0;
    std::uint32_t unlinkSeqnum = 0;
};

using Request = std::variant<Submit, Unlink>;

// What the header says; anything but a submit or an unlink throws std::runtime_error.
Request requestOf(const Header& header);

// USBIP_RET_SUBMIT: the status (0 or a negative errno, -EPIPE for a stall), then the IN
// data. actualLength is the IN data's size, or of an OUT transfer the bytes taken.
std::vector<std::uint8_t> submitReply(const Submit& submit, std::int32_t status,
                                      std::span<const std::uint8_t> inData,
                                      std::uint32_t actualLength);

// USBIP_RET_UNLINK: -ECONNRESET when the submit was still waiting and is dropped, 0 when its
// reply was already sent.
Header unlinkReply(const Unlink& unlink, std::int32_t status);

// The requests as the host sends them, for a test that plays the host.
Header submitHeader(const Submit& submit);
Header unlinkHeader(const Unlink& unlink);

}  // namespace pelorin::testing::usbip
