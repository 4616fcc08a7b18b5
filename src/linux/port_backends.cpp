#include "linux/port_backends.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "errors/refusal.h"
#include "links/arduino/arduino_board.h"
#include "links/bitbang_link.h"
#include "links/gpio/gpio_line_driver.h"
#include "links/parallel/isp_wiring.h"
#include "links/parallel/parallel_line_driver.h"
#include "links/parallel/ppdev_port.h"
#include "links/sim/sim_board.h"
#include "links/sim/simulated_device.h"
#include "links/vcd_trace.h"
#include "platform/port_refusal.h"
#ifdef PELORIN_HAVE_PORT_IO
#include "links/parallel/direct_port.h"
#endif

namespace pelorin {
namespace {

// A programmer bit-banged by the host over a line driver, which the trace watches when asked.
Programmer bitBanged(std::unique_ptr<LineDriver> lines, const Settings& settings, Clock& clock) {
    if (!settings.traceFile.empty()) lines = traceToFile(std::move(lines), settings.traceFile);
    Programmer programmer;
    programmer.link = std::make_unique<BitBangLink>(*lines, clock);
    programmer.port = std::move(lines);
    return programmer;
}

Programmer makePpdev(const Settings& settings, Clock& clock) {
    return bitBanged(std::make_unique<ParallelLineDriver>(
                         std::make_unique<PpdevPort>(systemDeviceFiles()), ispWiring),
                     settings, clock);
}

#ifdef PELORIN_HAVE_PORT_IO
Programmer makeDirect(const Settings& settings, Clock& clock) {
    return bitBanged(
        std::make_unique<ParallelLineDriver>(std::make_unique<DirectPort>(), ispWiring), settings,
        clock);
}
#endif

Programmer makeGpio(const Settings& settings, Clock& clock) {
    return bitBanged(makeGpioLineDriver(settings.gpio), settings, clock);
}

Programmer makeSimulatedBoard(const Settings& settings, Clock& clock) {
    return bitBanged(std::make_unique<SimBoard>(simulatedDeviceMaker(settings.simulatedDevice)),
                     settings, clock);
}

// The sketch reads only the device code (E0h and up: RST active high); the chosen part's, the
// AT89S52's until the signature tells.
SketchDevice sketchDeviceFor(const std::string& devicePart) {
    if (devicePart == "at89s51") return {.deviceCode = 0xE0, .flashBytes = 4096};
    return {.deviceCode = 0xE1, .flashBytes = 8192};
}

// pelorin's own firmware where it answers, else the ArduinoISP sketch; either times its own
// clock, so there are no lines to trace.
Programmer makeArduino(const Settings& settings, Clock&) {
    auto board = std::make_unique<ArduinoBoard>(settings.serialDevice, settings.baudRate,
                                                sketchDeviceFor(settings.devicePart));
    Programmer programmer;
    programmer.link = std::make_unique<ArduinoBoardLink>(*board);
    programmer.port = std::move(board);
    return programmer;
}

// One row per programmer: its name, what it drives (for the help), how the setup stage chooses
// its port and what row 3 says (PortCourse), and what makes it. Adding a programmer is a row
// here and a folder of links/.
struct PortBackend {
    const char* name;
    const char* linkKind;  // what it drives, in German, for the help's first line
    PortCourse course;
    Programmer (*make)(const Settings& settings, Clock& clock);
};

// The first entry is the default. Port I/O instructions exist only on x86. The simulated board
// stands for the whole bench, port and all, so its run takes the parallel port's course.
constexpr PortBackend portBackends[] = {
    {"ppdev", "die Parallelschnittstelle", PortCourse::lptAtRecordedAddress, makePpdev},
#ifdef PELORIN_HAVE_PORT_IO
    {"direct", "die Parallelschnittstelle", PortCourse::lptAtRecordedAddress, makeDirect},
#endif
    {"gpio", "eine GPIO-Leiste", PortCourse::ownName, makeGpio},
    {"arduino", "einen Arduino mit pelorin-Firmware oder ArduinoISP", PortCourse::ownName, makeArduino},
    {"sim", "eine simulierte Platine", PortCourse::lptAtUsualAddress, makeSimulatedBoard},
};

const PortBackend* backendNamed(const std::string& name) {
    if (name.empty()) return std::begin(portBackends);
    for (const PortBackend& backend : portBackends)
        if (name == backend.name) return &backend;
    return nullptr;
}

}  // namespace

// An unknown name is refused before anything opens, in the words of an unknown part, as both
// settings are chosen alike.
Programmer makeProgrammer(const Settings& settings, Clock& clock) {
    const PortBackend* backend = backendNamed(settings.portBackend);
    if (!backend)
        throw Refusal({"PELORIN_PORT=" + shownText(settings.portBackend) + " ist unbekannt.",
                       "M\x94gliche Werte: " + portBackendNames() + "."});
    Programmer programmer = backend->make(settings, clock);
    programmer.course = backend->course;
    return programmer;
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
