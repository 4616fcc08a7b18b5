#pragma once

#include "fakes/command_words.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_keyboard.h"
#include "fakes/headless_display.h"
#include "fakes/memory_files.h"
#include "fakes/recording_programmer.h"
#include "fakes/recording_shell.h"
#include "platform/platform.h"

namespace pelorin::testing {

// Every fake at once, and the Platform made of them.
struct FakeMachine {
    FakeMachine() { clock.step = 10e-6f; }

    // A reading every 10 microseconds: a count of 500000 is what the probe of a stored count
    // finds.
    ScriptedClock clock;
    RecordingProgrammer programmer{clock};
    RecordingPort& port = programmer.lines.port;
    HeadlessDisplay display;
    ScriptedKeyboard keyboard;
    MemoryFiles files;
    RecordingShell shell;
    std::string commandTail;  // split into words as a shell would

    Platform platform() {
        return {PortCourse::lptAtRecordedAddress,
                programmer.lines,
                programmer.link,
                clock,
                display,
                keyboard,
                files,
                shell,
                commandWords(commandTail)};
    }
};

}  // namespace pelorin::testing
