// Serves the USBasp's model (links/usbasp/usbasp_model.h, dioannidis firmware 1.11) with a
// simulated part on its ISP header to the kernel's USB/IP host controller (vhci-hcd), as a
// low-speed device on its port 0, so that the kernel enumerates it and makes its /dev/bus/usb
// node. For the test that runs the program against the kernel's own USB stack in a guest.
//
//   usbip_usbasp [--part=at89s52]
//
// Prints "usbip: attached" once the kernel has the device, then serves it until the host
// detaches the port (a write of 0 to the controller's detach file), then prints the number
// of control transfers served and the part's memory and lock bits as Intel HEX, between the
// lines "usbip: memory" and "usbip: end".
#include <iostream>
#include <string>
#include <string_view>

#include "end_to_end/usbip/usbip_server.h"
#include "end_to_end/usbip/vhci_attach.h"
#include "links/sim/flash_memory_file.h"
#include "links/sim/simulated_device.h"
#include "links/sim/simulated_part.h"
#include "links/usbasp/usbasp_model.h"

namespace {

using namespace pelorin;
using namespace pelorin::testing::usbip;

// Any number serves: the host controller puts it in every request to the device.
constexpr std::uint32_t deviceId = 1 << 16 | 2;

// The part that --part names; the USBasp's firmware knows only the 4-byte parts.
std::unique_ptr<FlashTargetDevice> partOf(int argc, char** argv) {
    std::string_view name = "at89s52";
    for (int index = 1; index < argc; ++index) {
        const std::string_view word = argv[index];
        if (!word.starts_with("--part="))
            throw std::runtime_error("not an option: " + std::string(word));
        name = word.substr(7);
    }
    const auto part = simulatedPartNamed(name);
    if (!part || *part == SimulatedPart::at89s8252)
        throw std::runtime_error("no part with four-byte frames: " + std::string(name));
    return makeSimulatedPart(DeviceSettings{.part = *part}, erasedFlash());
}

// The model's answer as the bus carries it. A firmware that resets leaves the bus; that it
// comes back is not served here.
ControlOutcome outcomeOf(testing::UsbaspModel& model, const UsbControlSetup& setup,
                         std::span<const std::uint8_t> outData) {
    using Kind = ControlOutcome::Kind;
    auto data = model.control(setup, outData);
    switch (model.lastFate()) {
        case testing::UsbaspFate::answered: return {Kind::answered, std::move(*data)};
        case testing::UsbaspFate::stalled: return {Kind::stalled};
        case testing::UsbaspFate::hangs: return {Kind::unanswered};
        case testing::UsbaspFate::resets:
        case testing::UsbaspFate::gone: break;
    }
    return {Kind::unplugged};
}

}  // namespace

int main(int argc, char** argv) {
    try {
        testing::UsbaspModel model(partOf(argc, argv));
        const FileDescriptor socket = attachToVhci(0, deviceId, UsbSpeed::low);
        std::cout << "usbip: attached" << std::endl;
        UsbipServer server(socket.get(), [&model](const UsbControlSetup& setup,
                                                  std::span<const std::uint8_t> outData) {
            return outcomeOf(model, setup, outData);
        });
        server.serve();
        std::cout << "usbip: detached after " << server.controlTransfers()
                  << " control transfers\nusbip: memory\n"
                  << flashToHex(model.part().memory(), model.part().lockBits()) << "usbip: end"
                  << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "usbip_usbasp: " << error.what() << '\n';
        return 1;
    }
}
