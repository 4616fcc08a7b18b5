// Serves the USBasp's model (links/usbasp/usbasp_model.h, dioannidis firmware 1.11) with a
// simulated part on its ISP header to the kernel's USB/IP host controller (vhci-hcd), as a
// low-speed device on its port 0, so that the kernel enumerates it and makes its /dev/bus/usb
// node. For the test that runs the program against the kernel's own USB stack in a guest.
//
//   usbip_usbasp [--part=at89s52] [--hang-at=N | --unplug-at=N]
//
// Prints "usbip: attached" once the kernel has the device, then serves it until the host
// detaches the port (a write of 0 to the controller's detach file), then prints the number
// of control transfers served and of those the host unlinked unanswered, and the part's memory and
// lock bits as Intel HEX, between the lines "usbip: memory" and "usbip: end". With --hang-at the
// USBasp answers nothing from its Nth TRANSMIT on, as a firmware that waits for ever; with
// --unplug-at it leaves the bus at its Nth TRANSMIT.
#include <iostream>
#include <string>

#include "end_to_end/host_options.h"
#include "end_to_end/usbip/usbip_server.h"
#include "end_to_end/usbip/vhci_attach.h"
#include "links/sim/flash_memory_file.h"
#include "links/sim/simulated_device.h"
#include "links/usbasp/usbasp_model.h"

namespace {

using namespace pelorin;
using namespace pelorin::testing::usbip;
using testing::UsbaspFate;

// Any number serves: the host controller puts it in every request to the device.
constexpr std::uint32_t deviceId = 1 << 16 | 2;
constexpr std::uint8_t vendorIn = 0xC0;
constexpr std::uint8_t transmitRequest = 3;

// The part that --part names, erased.
std::unique_ptr<FlashTargetDevice> partNamed(const std::string& name) {
    return makeSimulatedPart(DeviceSettings{.part = testing::fourBytePartNamed(name)},
                             erasedFlash());
}

// The model on the bus: its answers as the bus carries them, and the fault the options ask
// for at the Nth TRANSMIT. A firmware that resets leaves the bus; that it comes back is not
// served here.
class UsbaspOnTheBus {
public:
    explicit UsbaspOnTheBus(const testing::HostOptions& options)
        : model_(partNamed(options.at("part"))),
          hangAt_(numberOr(options, "hang-at")),
          unplugAt_(numberOr(options, "unplug-at")) {}

    ControlOutcome control(const UsbControlSetup& setup, std::span<const std::uint8_t> outData) {
        using Kind = ControlOutcome::Kind;
        if (setup.requestType == vendorIn && setup.request == transmitRequest) ++transmits_;
        if (unplugAt_ != 0 && transmits_ == unplugAt_) model_.unplug();
        if (hangAt_ != 0 && transmits_ >= hangAt_) return {Kind::unanswered};
        auto data = model_.control(setup, outData);
        switch (model_.lastFate()) {
            case UsbaspFate::answered: return {Kind::answered, std::move(*data)};
            case UsbaspFate::stalled: return {Kind::stalled};
            case UsbaspFate::hangs: return {Kind::unanswered};
            case UsbaspFate::resets:
            case UsbaspFate::gone: break;
        }
        return {Kind::unplugged};
    }

    const FlashTargetDevice& part() const { return model_.part(); }

private:
    static long numberOr(const testing::HostOptions& options, const std::string& name) {
        return options.contains(name) ? std::stol(options.at(name)) : 0;
    }

    testing::UsbaspModel model_;
    long hangAt_, unplugAt_;
    long transmits_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    try {
        UsbaspOnTheBus usbasp(testing::hostOptionsOf(argc, argv, {{"part", "at89s52"}}));
        const FileDescriptor socket = attachToVhci(0, deviceId, UsbSpeed::low);
        std::cout << "usbip: attached" << std::endl;
        UsbipServer server(socket.get(), [&usbasp](const UsbControlSetup& setup,
                                                   std::span<const std::uint8_t> outData) {
            return usbasp.control(setup, outData);
        });
        server.serve();
        std::cout << "usbip: ended after " << server.controlTransfers() << " control transfers, "
                  << server.dropped() << " unlinked unanswered\n"
                  << "usbip: memory\n"
                  << flashToHex(usbasp.part().memory(), usbasp.part().lockBits()) << "usbip: end"
                  << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "usbip_usbasp: " << error.what() << '\n';
        return 1;
    }
}
