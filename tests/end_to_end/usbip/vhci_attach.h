#pragma once

#include <cstdint>
#include <filesystem>

#include "links/usbasp/usb_transport.h"
#include "os/file_descriptor.h"

namespace pelorin::testing::usbip {

// The kernel's USB/IP host controller, whose sysfs files attach and detach a device.
inline const std::filesystem::path vhciController = "/sys/devices/platform/vhci_hcd.0";

// Makes a socket pair and hands one end to the host controller as a device plugged into
// root-hub port `port` (a low-, full- or high-speed device takes one of the controller's
// first ports, its USB 2 hub's; the ports after those are its USB 3 hub's). The kernel then
// enumerates the device through the other end, which is returned. Throws std::runtime_error
// with the kernel's answer where it refuses.
FileDescriptor attachToVhci(unsigned port, std::uint32_t deviceId, UsbSpeed speed);

}  // namespace pelorin::testing::usbip
