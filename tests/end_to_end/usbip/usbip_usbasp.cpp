// Serves a USBasp to the kernel's USB/IP host controller (vhci-hcd), as a low-speed device on
// its port 0, so that the kernel enumerates it and makes its /dev/bus/usb node. For the test
// that runs the program against the kernel's own USB stack in a guest.
//
//   usbip_usbasp
//
// Prints "usbip: attached" once the kernel has the device, then serves it until the host
// detaches the port (a write of 0 to the controller's detach file), then prints the number
// of control transfers served.
#include <iostream>

#include "end_to_end/usbip/stand_in_device.h"
#include "end_to_end/usbip/usbip_server.h"
#include "end_to_end/usbip/vhci_attach.h"

namespace {

using namespace pelorin::testing::usbip;

// Any number serves: the host controller puts it in every request to the device.
constexpr std::uint32_t deviceId = 1 << 16 | 2;

}  // namespace

int main() {
    try {
        const pelorin::FileDescriptor socket = attachToVhci(0, deviceId, UsbSpeed::low);
        std::cout << "usbip: attached" << std::endl;
        UsbipServer server(socket.get(), standInControl);
        server.serve();
        std::cout << "usbip: detached after " << server.controlTransfers()
                  << " control transfers" << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "usbip_usbasp: " << error.what() << '\n';
        return 1;
    }
}
