#include "links/usbasp/libusb_bus.h"
#include "links/usbasp/usbasp_finding.h"
#include "links/usbasp/usbasp_link.h"
#include "linux/backends.h"

namespace pelorin {
namespace {

// A serial number, or the place as lsusb shows it: a colon makes the text a place.
bool readSelection(UsbaspSettings& settings, const std::string& text) {
    if (text.find(':') != std::string::npos && !usbPlaceNamed(text)) return false;
    settings.selection = text;
    return true;
}

constexpr SettingReader<UsbaspSettings> usbaspReaders[] = {
    {"PELORIN_USB", readSelection, "ung\x81ltig",
     "die Seriennummer des USBasp (0000) oder Bus und Ger\x84t wie lsusb: 001:004"},
};

}  // namespace

UsbaspSettings usbaspSettings(const EnvironmentLookup& lookup) {
    UsbaspSettings settings;
    readVariables<UsbaspSettings>(usbaspReaders, lookup, settings);
    return settings;
}

std::vector<std::string> usbaspVariables() {
    return variableNames<UsbaspSettings>(usbaspReaders);
}

// The USBasp times its own clock and takes whole frames: there are no lines to trace.
Programmer makeUsbasp(const BackendSetup& setup) {
    const UsbaspSettings settings = usbaspSettings(setup.lookup);
    auto usbasp = std::make_unique<UsbaspProgrammer>(makeLibusbBus(), settings.selection);
    Programmer programmer;
    programmer.link = std::make_unique<UsbaspLink>(*usbasp);
    programmer.port = std::move(usbasp);
    return programmer;
}

}  // namespace pelorin
