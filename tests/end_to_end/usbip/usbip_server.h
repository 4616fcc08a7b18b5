#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <vector>

#include "end_to_end/usbip/usbip_protocol.h"

namespace pelorin::testing::usbip {

// What a device does with one control transfer.
struct ControlOutcome {
    enum class Kind {
        answered,    // with the IN data (empty for an OUT transfer or one without data)
        stalled,     // refused
        unanswered,  // never: the host's wait ends only when it gives the transfer up
        unplugged,   // the device leaves the bus
    };
    Kind kind = Kind::answered;
    std::vector<std::uint8_t> data{};
};

using ControlEndpoint = std::function<ControlOutcome(const UsbControlSetup& setup,
                                                     std::span<const std::uint8_t> outData)>;

// The device's end of a USB/IP connection: answers each submit on endpoint 0 through the
// control endpoint, keeps a submit that the device leaves unanswered, and any on another
// endpoint (a device that has nothing to send NAKs), waiting until the host unlinks it, and
// answers each unlink.
class UsbipServer {
public:
    UsbipServer(int socket, ControlEndpoint control) : socket_(socket), control_(control) {}

    // Until the host closes the connection (the port detached) or the device is unplugged (the
    // caller then closes the socket, and the host sees the device gone); throws
    // std::runtime_error on a broken message or a failed read or write.
    void serve();

    std::uint64_t controlTransfers() const { return controlTransfers_; }
    // The submits that waited until the host unlinked them.
    std::uint64_t dropped() const { return dropped_; }

private:
    // False once the device is unplugged.
    bool answer(const Submit& submit);
    bool answer(const Unlink& unlink);
    void send(std::span<const std::uint8_t> bytes);

    int socket_;
    ControlEndpoint control_;
    std::set<std::uint32_t> waiting_;
    std::uint64_t controlTransfers_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace pelorin::testing::usbip
