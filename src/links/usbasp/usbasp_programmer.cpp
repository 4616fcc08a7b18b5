#include "links/usbasp/usbasp_programmer.h"

#include "links/usbasp/usbasp_protocol.h"
#include "links/usbasp/usbasp_refusals.h"
#include "links/usbasp/usbasp_sck.h"
#include "platform/port_refusal.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

constexpr auto requestLimit = 1000ms;
// The way out waits no longer for a USBasp that may hang.
constexpr auto leavingLimit = 500ms;
constexpr int vendorInterface = 0;

// Without the target's crystal: 93.75 kHz, whose phases of 5.33 us keep the AT89S51/52's
// 8 periods of the slowest crystal they allow (3 MHz: 2.67 us) with the bit-bang link's margin
// of a quarter.
constexpr int codeForSlowestCrystal = 8;

std::string abilitiesText(std::uint8_t capabilities) {
    std::string text;
    const auto add = [&text, capabilities](std::uint8_t bit, const char* name) {
        if ((capabilities & bit) != 0) text += (text.empty() ? "" : " ") + std::string(name);
    };
    add(usbasp::capabilityTpi, "TPI");
    add(usbasp::capabilitySerialWritable, "SN");
    add(usbasp::capabilityHidUart, "UART");
    return text.empty() ? "" : " (" + text + ")";
}

}  // namespace

UsbaspProgrammer::UsbaspProgrammer(std::unique_ptr<UsbBus> bus, std::string selection)
    : bus_(std::move(bus)), selection_(std::move(selection)), sckCode_(codeForSlowestCrystal) {}

void UsbaspProgrammer::claim(const PortPlace&) {
    OpenedUsbasp found = findUsbasp(*bus_, selection_);
    try {
        found.device->claimInterface(vendorInterface);
        const std::vector<std::uint8_t> answer = transferNow(
            *found.device, usbasp::vendorIn(usbasp::getCapabilities, 0, 0, 4), requestLimit);
        if (answer.size() == 4) capabilities_ = answer[0];
    } catch (const UsbFailure& failure) {
        switch (failure.fault) {
            case UsbFault::busy: throw usbBusyRefusal(found.entry);
            case UsbFault::noAccess: throw usbPermissionRefusal(found.entry);
            case UsbFault::timedOut: throw silentUsbaspRefusal(found.entry);
            default: throw usbOpenRefusal(found.entry, failure);
        }
    }
    opened_ = std::move(found);
}

std::string UsbaspProgrammer::shownName() const {
    if (!opened_) return "USBasp";
    const std::string serial =
        opened_->serialNumber.empty() ? "" : " " + shownText(opened_->serialNumber);
    return "USBasp" + serial + ", " + usbPlaceText(opened_->entry) + ", Firmware " +
           releaseText(opened_->entry.release) + abilitiesText(capabilities_.value_or(0)) +
           ", SCK " + sckCodeText(sckCode_);
}

void UsbaspProgrammer::release() {
    disconnect();
    opened_.reset();
}

void UsbaspProgrammer::disconnect() {
    if (!opened_ || !connected_) return;
    connected_ = false;
    if (lost_) return;
    try {
        device().cancelAll();
        transferNow(device(), usbasp::vendorIn(usbasp::disconnect), leavingLimit, false);
    } catch (const UsbFailure&) {
        // Gone or hanging: nothing more can reach it, and the run ends anyway.
    }
}

}  // namespace pelorin
