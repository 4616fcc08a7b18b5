#pragma once

#include "console/console.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_keyboard.h"
#include "fakes/headless_display.h"
#include "isp/device_parts.h"
#include "isp/simulated_target_port.h"

namespace pelorin::testing {

// A console on the fakes and the chosen part's simulated device on a port, both living by the
// one scripted clock. The clock's step is left to the run.
class SimulatedTargetRun {
public:
    SimulatedTargetRun(const DeviceSettings& board, const FlashMemory& memory,
                       const DevicePart& chosen)
        : port(clock, board, memory), part(chosen) {}

    ScriptedClock clock;
    SimulatedTargetPort port;
    HeadlessDisplay display;
    ScriptedKeyboard keyboard;
    Console console{display, keyboard};
    const DevicePart& part;
};

}  // namespace pelorin::testing
