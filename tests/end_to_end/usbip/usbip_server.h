#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "end_to_end/usbip/usbip_protocol.h"

namespace pelorin::testing::usbip {

// A device's control endpoint: the answer to one control transfer (the IN data, empty for an
// OUT transfer or one without data), or nothing for a stall.
using ControlEndpoint = std::function<std::optional<std::vector<std::uint8_t>>(
    const UsbControlSetup& setup, std::span<const std::uint8_t> outData)>;

// The device's end of a USB/IP connection: answers each submit on endpoint 0 at once through
// the control endpoint, keeps a submit on any other endpoint waiting as a device that has
// nothing to send (NAK) until the host unlinks it, and answers each unlink.
class UsbipServer {
public:
    UsbipServer(int socket, ControlEndpoint control) : socket_(socket), control_(control) {}

    // Until the host closes the connection (the port detached); throws std::runtime_error on
    // a broken message or a failed read or write.
    void serve();

    std::uint64_t controlTransfers() const { return controlTransfers_; }

private:
    void answer(const Submit& submit);
    void answer(const Unlink& unlink);
    void send(std::span<const std::uint8_t> bytes);

    int socket_;
    ControlEndpoint control_;
    std::set<std::uint32_t> waiting_;
    std::uint64_t controlTransfers_ = 0;
};

}  // namespace pelorin::testing::usbip
