#pragma once

#include <gtest/gtest.h>

#include "fakes/fake_clock.h"
#include "fakes/fake_keyboard.h"
#include "fakes/file_bytes.h"
#include "fakes/headless_display.h"
#include "image/hex_fixtures.h"
#include "image/hex_image.h"
#include "isp/programming_run.h"
#include "links/bitbang_link.h"
#include "links/sim/at89s8252_device.h"
#include "setup/port_selection.h"

namespace pelorin::testing {

// The simulated device on GPIO lines, erased, living by the scripted clock that the link
// waits on, so its write and erase times pass with the program's waits.
class GpioTarget {
public:
    explicit GpioTarget(const ScriptedClock& clock)
        : device_(DeviceSettings{}, erasedFlash()), clock_(clock) {}

    void drivePins(bool mosi, bool reset, bool sck) {
        device_.driveLines({.reset = reset, .sck = sck, .mosi = mosi}, clock_.nowNs());
    }
    bool misoHigh() { return device_.misoHigh(clock_.nowNs()); }
    const FlashMemory& memory() const { return device_.memory(); }

private:
    At89s8252Device device_;
    const ScriptedClock& clock_;
};

// examples/runlight.ihx, made by sdcc (see examples/build.sh).
inline std::string exampleHexText() {
    return sourceFileBytes("examples/runlight.ihx");
}

// examples/runlight.ihx (made by sdcc, see examples/build.sh) programmed with erase through the
// lines as the sequence does it: the port selection, the programming run on the bit-bang
// link, the lines low, the release. The memory must then hold the file and FF elsewhere.
inline void programExampleThrough(LineDriver& port, ScriptedClock& clock,
                                  const GpioTarget& target) {
    TextInput hexFile(exampleHexText());
    RunState state;
    state.memoryImage = readHexImage(hexFile);
    state.lptNumber = 1;
    state.timeBase = 0.5f;
    state.eraseAnswer = "J";
    clock.step = 0.001f;
    HeadlessDisplay display;
    ScriptedKeyboard keyboard;
    Console console{display, keyboard};

    selectPort(console, PortCourse::ownName, port, state);
    console.setTextWindow(8, 24);
    BitBangLink link(port, clock);
    link.useTimeBase(state.timeBase);
    EXPECT_EQ(programImage(console, {link, clock}, defaultDevicePart(), state),
              ProgrammingOutcome::complete);
    link.releaseTarget();
    port.release();

    int programmed = 0;
    for (int address = 0; address < flashSize; ++address) {
        const bool present = state.memoryImage.present[address] != 0;
        programmed += present ? 1 : 0;
        ASSERT_EQ(target.memory()[address], present ? state.memoryImage.value[address] : 0xFF)
            << "address " << address;
    }
    EXPECT_GT(programmed, 100);
}

}  // namespace pelorin::testing
