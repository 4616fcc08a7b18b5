#include "end_to_end/usbip/vhci_attach.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace pelorin::testing::usbip {
namespace {

// The kernel's enum usb_device_speed.
unsigned kernelNumberOf(UsbSpeed speed) {
    switch (speed) {
        case UsbSpeed::low: return 1;
        case UsbSpeed::full: return 2;
        case UsbSpeed::high: return 3;
        case UsbSpeed::super: return 5;
        case UsbSpeed::unknown: break;
    }
    throw std::runtime_error("a device of unknown speed can't be attached");
}

}  // namespace

FileDescriptor attachToVhci(unsigned port, std::uint32_t deviceId, UsbSpeed speed) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
    FileDescriptor ours(ends[0]);
    // The kernel takes its own hold of the socket that the number names in this process.
    const FileDescriptor kernels(ends[1]);
    const std::string line = std::to_string(port) + ' ' + std::to_string(kernels.get()) + ' ' +
                             std::to_string(deviceId) + ' ' + std::to_string(kernelNumberOf(speed));
    const std::filesystem::path attach = vhciController / "attach";
    const FileDescriptor file(::open(attach.c_str(), O_WRONLY | O_CLOEXEC));
    if (!file.valid() || ::write(file.get(), line.data(), line.size()) < 0)
        throw std::runtime_error("writing \"" + line + "\" to " + attach.string() + ": " +
                                 std::strerror(errno));
    return ours;
}

}  // namespace pelorin::testing::usbip
