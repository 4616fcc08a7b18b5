#include "linux/port_backends.h"

#include <iterator>

#include "links/gpio/gpio_port.h"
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

struct PortBackend {
    const char* name;
    std::unique_ptr<ParallelPort> (*make)(const Settings& settings);
};

std::unique_ptr<ParallelPort> makePpdevPort(const Settings&) {
    return std::make_unique<PpdevPort>(systemDeviceFiles());
}

std::unique_ptr<ParallelPort> makeSimulatedBoard(const Settings& settings) {
    return std::make_unique<SimBoard>(simulatedDeviceMaker(settings.simulatedDevice));
}

std::unique_ptr<ParallelPort> makeGpioBackend(const Settings& settings) {
    return makeGpioPort(settings.gpio);
}

#ifdef PELORIN_HAVE_PORT_IO
std::unique_ptr<ParallelPort> makeDirectPort(const Settings&) {
    return std::make_unique<DirectPort>();
}
#endif

// The first entry is the default. Port I/O instructions exist only on x86.
constexpr PortBackend portBackends[] = {
    {"ppdev", makePpdevPort},
#ifdef PELORIN_HAVE_PORT_IO
    {"direct", makeDirectPort},
#endif
    {"gpio", makeGpioBackend},
    {"sim", makeSimulatedBoard},
};

// Every use refuses, the reading of the BIOS words too, so that nothing reaches a register
// and the refusal is not mistaken for a missing port.
class UnknownBackend : public ParallelPort {
public:
    explicit UnknownBackend(const std::string& name) : name_(shownText(name)) {}
    std::uint8_t readBiosByte(std::uint32_t) override { refuse(); }
    void claim(int, std::uint16_t) override { refuse(); }
    void writeByte(std::uint16_t, std::uint8_t) override { refuse(); }
    std::uint8_t readByte(std::uint16_t) override { refuse(); }

private:
    [[noreturn]] void refuse() {
        throw portRefusal({"PELORIN_PORT=" + name_ + " ist unbekannt.",
                           "M\x94gliche Werte: " + portBackendNames() + "."});
    }
    std::string name_;
};

std::unique_ptr<ParallelPort> makeBackend(const Settings& settings) {
    if (settings.portBackend.empty()) return portBackends[0].make(settings);
    for (const PortBackend& backend : portBackends)
        if (settings.portBackend == backend.name) return backend.make(settings);
    return std::make_unique<UnknownBackend>(settings.portBackend);
}

}  // namespace

std::unique_ptr<ParallelPort> makeParallelPort(const Settings& settings) {
    std::unique_ptr<ParallelPort> port = makeBackend(settings);
    if (settings.traceFile.empty()) return port;
    return traceToFile(std::move(port), settings.traceFile);
}

std::string portBackendNames() {
    std::string names;
    for (const PortBackend& backend : portBackends)
        names += (names.empty() ? "" : ", ") + std::string(backend.name) +
                 (&backend == std::begin(portBackends) ? " (Standard)" : "");
    return names;
}

}  // namespace pelorin
