#include "linux/port_backends.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "errors/refusal.h"
#include "links/arduino/arduino_link.h"
#include "links/bitbang_link.h"
#ifdef PELORIN_HAVE_LIBUSB
#include "links/usbasp/usbasp_link.h"
#endif
#include "linux/backends.h"
#include "platform/port_refusal.h"

namespace pelorin {
namespace {

std::vector<std::string> noVariables() {
    return {};
}

std::string gpioChip(const EnvironmentLookup& lookup) {
    return gpioSettings(lookup).chip;
}

std::string serialDevice(const EnvironmentLookup& lookup) {
    return arduinoSettings(lookup).serialDevice;
}

#ifdef PELORIN_HAVE_LIBUSB
// The USBasp that PELORIN_USB picks, by serial number or place; nothing: the only one there.
std::string usbaspPlace(const EnvironmentLookup& lookup) {
    return usbaspSettings(lookup).selection;
}
#endif

// One row per programmer: its name, what it drives (for the help), how the setup stage chooses
// its port and what row 3 says (PortCourse), what makes it (reading its own variables), the
// names of those variables, where it is plugged in when its variables say so, and its link's
// abilities, known before anything is made. Adding a
// programmer is a row here, its maker in a file of linux/ (linux/backends.h) and a folder of
// links/.
struct PortBackend {
    const char* name;
    const char* linkKind;  // what it drives, in German, for the help's first line
    PortCourse course;
    Programmer (*make)(const BackendSetup& setup);
    std::vector<std::string> (*variables)();
    std::string (*place)(const EnvironmentLookup& lookup);  // nullptr: the setup stage finds it
    LinkAbilities abilities;                                // the link's that make gives it
    bool linesTraced;  // bit-banged over a line driver, which PELORIN_TRACE watches
    bool memoryKept;   // keeps the simulated device's memory in PELORIN_SIM_FLASH
};

// The first entry is the default. Port I/O instructions exist only on x86. The simulated board
// stands for the whole bench, port and all, so its run takes the parallel port's course. The
// USBasp needs libusb-1.0 at build time.
constexpr PortBackend portBackends[] = {
    {"ppdev", "die Parallelschnittstelle", PortCourse::lptAtRecordedAddress, makePpdev, noVariables,
     nullptr, BitBangLink::linkAbilities, true, false},
#ifdef PELORIN_HAVE_PORT_IO
    {"direct", "die Parallelschnittstelle", PortCourse::lptAtRecordedAddress, makeDirect,
     noVariables, nullptr, BitBangLink::linkAbilities, true, false},
#endif
    {"gpio", "eine GPIO-Leiste", PortCourse::ownName, makeGpio, gpioVariables, gpioChip,
     BitBangLink::linkAbilities, true, false},
    // The sketch's abilities, the lesser of the two firmwares': which one answers is known only
    // once the port is claimed, and the part it finds is checked then.
    {"arduino", "einen Arduino mit pelorin-Firmware oder ArduinoISP", PortCourse::ownName,
     makeArduino, arduinoVariables, serialDevice, ArduinoLink::linkAbilities, false, false},
#ifdef PELORIN_HAVE_LIBUSB
    {"usbasp", "einen USBasp", PortCourse::ownName, makeUsbasp, usbaspVariables, usbaspPlace,
     UsbaspLink::linkAbilities, false, false},
#endif
    {"sim", "eine simulierte Platine", PortCourse::lptAtUsualAddress, makeSimulatedBoard,
     simulatedBoardVariables, nullptr, BitBangLink::linkAbilities, true, true},
};

// An unknown name is refused before anything opens, in the words of an unknown part, as both
// settings are chosen alike.
const PortBackend& backendNamed(const std::string& name) {
    if (name.empty()) return *std::begin(portBackends);
    for (const PortBackend& backend : portBackends)
        if (name == backend.name) return backend;
    throw Refusal({"PELORIN_PORT=" + shownText(name) + " ist unbekannt.",
                   "M\x94gliche Werte: " + portBackendNames() + "."});
}

}  // namespace

Programmer makeProgrammer(const BackendSetup& setup) {
    const PortBackend& backend = backendNamed(setup.settings.portBackend);
    Programmer programmer = backend.make(setup);
    programmer.course = backend.course;
    return programmer;
}

LinkAbilities portAbilities(const Settings& settings) {
    return backendNamed(settings.portBackend).abilities;
}

std::string programmerName(const Settings& settings, const EnvironmentLookup& lookup) {
    const PortBackend& backend = backendNamed(settings.portBackend);
    const std::string place = backend.place ? backend.place(lookup) : "";
    return backend.name + (place.empty() ? "" : ":" + place);
}

std::vector<std::string> allVariableNames() {
    std::vector<std::string> names = settingNames();
    for (const PortBackend& backend : portBackends)
        for (std::string& name : backend.variables()) names.push_back(std::move(name));
    return names;
}

BackendFiles backendFiles(const Settings& settings, const EnvironmentLookup& lookup) {
    const PortBackend& backend = backendNamed(settings.portBackend);
    return {backend.linesTraced ? settings.traceFile : "",
            backend.memoryKept ? simulatedBoardSettings(settings, lookup).memoryFile : ""};
}

std::string portBackendNames() {
    std::string names;
    for (const PortBackend& backend : portBackends)
        names += (names.empty() ? "" : ", ") + std::string(backend.name) +
                 (&backend == std::begin(portBackends) ? " (Standard)" : "");
    return names;
}

// Backends that drive the same kind of link share its words: "die Parallelschnittstelle
// (ppdev, direct)".
std::string portLinkKinds() {
    std::vector<std::pair<std::string, std::string>> kinds;  // a kind and its backends' names
    for (const PortBackend& backend : portBackends) {
        const auto known = std::find_if(kinds.begin(), kinds.end(), [&backend](const auto& kind) {
            return kind.first == backend.linkKind;
        });
        if (known == kinds.end())
            kinds.emplace_back(backend.linkKind, backend.name);
        else
            known->second += std::string(", ") + backend.name;
    }
    std::string text;
    for (std::size_t index = 0; index < kinds.size(); ++index) {
        if (index > 0) text += index + 1 == kinds.size() ? " oder " : ", ";
        text += kinds[index].first + " (" + kinds[index].second + ")";
    }
    return text;
}

}  // namespace pelorin
