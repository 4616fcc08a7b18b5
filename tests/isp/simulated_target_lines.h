#pragma once

#include <cstdint>
#include <memory>

#include "fakes/fake_clock.h"
#include "links/sim/simulated_device.h"
#include "platform/line_driver.h"

namespace pelorin::testing {

// The simulated device of the part the settings name on the lines, living by the scripted clock
// that the link waits on, so the device's write and erase times pass with the program's waits.
class SimulatedTargetLines : public LineDriver {
public:
    SimulatedTargetLines(const ScriptedClock& clock, const DeviceSettings& settings,
                         const FlashMemory& memory)
        : device(makeSimulatedPart(settings, memory)), clock_(clock) {}

    void claim(const PortPlace&) override { drive(linesLow); }
    void drive(IspLines lines) override {
        if (resetWasHigh_ && !lines.reset) ++resetPulses;
        resetWasHigh_ = lines.reset;
        device->driveLines(lines, clock_.nowNs());
    }
    bool misoHigh() override { return device->misoHigh(clock_.nowNs()); }

    std::unique_ptr<FlashTargetDevice> device;
    int resetPulses = 0;  // falling edges of RST

private:
    bool resetWasHigh_ = false;

    const ScriptedClock& clock_;
};

inline FlashMemory filledMemory(std::uint8_t value) {
    FlashMemory memory;
    memory.fill(value);
    return memory;
}

}  // namespace pelorin::testing
