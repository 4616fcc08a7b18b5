#include "linux/port_backends.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "errors/refusal.h"
#include "linux/backends.h"
#include "platform/port_refusal.h"

namespace pelorin {
namespace {

std::vector<std::string> noVariables() {
    return {};
}

// One row per programmer: its name, what it drives (for the help), how the setup stage chooses
// its port and what row 3 says (PortCourse), what makes it (reading its own variables) and the
// names of those variables. Adding a programmer is a row here, its maker in a file of linux/
// (linux/backends.h) and a folder of links/.
struct PortBackend {
    const char* name;
    const char* linkKind;  // what it drives, in German, for the help's first line
    PortCourse course;
    Programmer (*make)(const BackendSetup& setup);
    std::vector<std::string> (*variables)();
};

// The first entry is the default. Port I/O instructions exist only on x86. The simulated board
// stands for the whole bench, port and all, so its run takes the parallel port's course.
constexpr PortBackend portBackends[] = {
    {"ppdev", "die Parallelschnittstelle", PortCourse::lptAtRecordedAddress, makePpdev,
     noVariables},
#ifdef PELORIN_HAVE_PORT_IO
    {"direct", "die Parallelschnittstelle", PortCourse::lptAtRecordedAddress, makeDirect,
     noVariables},
#endif
    {"gpio", "eine GPIO-Leiste", PortCourse::ownName, makeGpio, gpioVariables},
    {"arduino", "einen Arduino mit pelorin-Firmware oder ArduinoISP", PortCourse::ownName,
     makeArduino, arduinoVariables},
    {"sim", "eine simulierte Platine", PortCourse::lptAtUsualAddress, makeSimulatedBoard,
     simulatedBoardVariables},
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
Programmer makeProgrammer(const BackendSetup& setup) {
    const std::string& name = setup.settings.portBackend;
    const PortBackend* backend = backendNamed(name);
    if (!backend)
        throw Refusal({"PELORIN_PORT=" + shownText(name) + " ist unbekannt.",
                       "M\x94gliche Werte: " + portBackendNames() + "."});
    Programmer programmer = backend->make(setup);
    programmer.course = backend->course;
    return programmer;
}

std::vector<std::string> allVariableNames() {
    std::vector<std::string> names = settingNames();
    for (const PortBackend& backend : portBackends)
        for (std::string& name : backend.variables()) names.push_back(std::move(name));
    return names;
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
