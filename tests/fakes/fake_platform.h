#pragma once

#include "fakes/fake_clock.h"
#include "fakes/fake_keyboard.h"
#include "fakes/fake_port.h"
#include "fakes/headless_display.h"
#include "fakes/memory_files.h"
#include "fakes/recording_shell.h"
#include "platform/platform.h"

namespace pelorin::testing {

// Every fake at once, and the Platform made of them.
struct FakeMachine {
    FakeMachine() { clock.step = 10e-6f; }

    RecordingPort port;
    // A reading every 10 microseconds: a count of 500000 is what the probe of a stored count
    // finds.
    ScriptedClock clock;
    HeadlessDisplay display;
    ScriptedKeyboard keyboard;
    MemoryFiles files;
    RecordingShell shell;
    std::string commandTail;

    Platform platform() { return {port, clock, display, keyboard, files, shell, commandTail}; }
};

}  // namespace pelorin::testing
