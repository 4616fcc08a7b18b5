#pragma once

#include "console/console.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_keyboard.h"
#include "fakes/headless_display.h"
#include "isp/device_commands.h"
#include "isp/device_parts.h"
#include "isp/simulated_target_lines.h"
#include "links/bitbang_link.h"

namespace pelorin::testing {

// A console on the fakes and the chosen part's simulated device on the bit-bang link, both
// living by the one scripted clock. The clock's step and the time base are left to the run.
class SimulatedTargetRun {
public:
    SimulatedTargetRun(const DeviceSettings& board, const FlashMemory& memory,
                       const DevicePart& chosen)
        : port(clock, board, memory), part(chosen) {}

    // The device commands' view, timed by timeBase.
    DeviceLink device(float timeBase) {
        link.useTimeBase(timeBase);
        return {link, clock};
    }

    ScriptedClock clock;
    SimulatedTargetLines port;
    BitBangLink link{port, clock};
    HeadlessDisplay display;
    ScriptedKeyboard keyboard;
    Console console{display, keyboard};
    const DevicePart& part;
};

}  // namespace pelorin::testing
