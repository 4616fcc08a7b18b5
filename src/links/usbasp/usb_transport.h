#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pelorin {

// The eight bytes of a control transfer's setup stage (USB 2.0, 9.3): bmRequestType, bRequest,
// wValue, wIndex, wLength.
struct UsbControlSetup {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;

    bool operator==(const UsbControlSetup&) const = default;
};

// bmRequestType bit 7: the data stage goes to the host.
inline constexpr std::uint8_t usbDirectionIn = 0x80;

// How fast the device talks on its bus; a USBasp (V-USB) is always low speed, 1.5 Mbit/s.
enum class UsbSpeed { unknown, low, full, high, super };

// A device on the bus as the bus lists it, before it is opened: where it is (the numbers lsusb
// shows as "Bus 001 Device 004"), who made it and its release (bcdDevice: 0x0111 is 1.11).
struct UsbDeviceEntry {
    int bus = 0;
    int address = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t release = 0;
    UsbSpeed speed = UsbSpeed::unknown;

    bool operator==(const UsbDeviceEntry&) const = default;
};

// What went wrong with the device or a transfer.
enum class UsbFault {
    noAccess,  // the device node may not be opened (no udev rule, not in the group)
    busy,      // another process or a kernel driver holds the interface
    gone,      // unplugged, or it left the bus (a reset)
    timedOut,  // no answer within the transfer's time limit
    stalled,   // the device refused the request
    failed,    // anything else the host reported
};

struct UsbFailure {
    UsbFault fault;
    std::string detail{};  // the host's own words, for a failure without a remedy of its own
};

// An opened device: control transfers on endpoint 0, queued. Transfers complete in the order
// they were submitted, as the host controller sends them one after another; each has a time
// limit, after which it ends as timedOut, so that no wait lasts for ever.
class UsbDevice {
public:
    virtual ~UsbDevice() = default;

    // Claims the interface for this process. Raises UsbFailure (busy, noAccess, gone).
    virtual void claimInterface(int number) = 0;

    // Queues one transfer: an IN transfer (usbDirectionIn) takes up to setup.length bytes, an
    // OUT transfer sends outData. Raises UsbFailure when the host will not take it (gone).
    virtual void submit(const UsbControlSetup& setup, std::span<const std::uint8_t> outData,
                        std::chrono::milliseconds limit) = 0;

    // How many submitted transfers have not been taken by awaitOldest yet.
    virtual std::size_t inFlight() const = 0;

    // Waits up to patience for the oldest transfer in flight and takes it: its IN data (empty
    // for OUT), or nothing when it has not completed yet. Raises UsbFailure for a transfer that
    // ended badly; it is taken all the same.
    virtual bool awaitOldest(std::chrono::milliseconds patience,
                             std::vector<std::uint8_t>& data) = 0;

    // Cancels every transfer in flight and waits until the host has given them all back.
    virtual void cancelAll() = 0;
};

// The USB devices this process can see.
class UsbBus {
public:
    virtual ~UsbBus() = default;

    virtual std::vector<UsbDeviceEntry> devices() = 0;

    // Opens a listed device. Raises UsbFailure (noAccess, gone, failed).
    virtual std::unique_ptr<UsbDevice> open(const UsbDeviceEntry& entry) = 0;
};

}  // namespace pelorin
