#pragma once

#include <cstdint>
#include <memory>

#include "fakes/fake_clock.h"
#include "links/sim/simulated_device.h"
#include "platform/isp_wiring.h"
#include "platform/parallel_port.h"

namespace pelorin::testing {

// The simulated device of the part the settings name on a port, living by the scripted clock that
// the link waits on, so the device's write and erase times pass with the program's waits. Status
// bit 7 is the device's MISO inverted, like the BUSY input.
class SimulatedTargetPort : public ParallelPort {
public:
    SimulatedTargetPort(const ScriptedClock& clock, const DeviceSettings& settings,
                        const FlashMemory& memory)
        : device(makeSimulatedPart(settings, memory)), clock_(clock) {}

    std::uint8_t readBiosByte(std::uint32_t) override { return 0; }
    void claim(int, std::uint16_t) override {}
    void writeByte(std::uint16_t, std::uint8_t value) override {
        const bool resetHigh = (value & ispWiring.resetMask()) != 0;
        if (resetWasHigh_ && !resetHigh) ++resetPulses;
        resetWasHigh_ = resetHigh;
        device->driveLines(value, clock_.nowNs());
    }
    std::uint8_t readByte(std::uint16_t) override {
        return device->misoHigh(clock_.nowNs()) ? 0x00 : 0x80;
    }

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
