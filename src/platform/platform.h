#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/command_interpreter.h"
#include "platform/display.h"
#include "platform/file_system.h"
#include "platform/isp_link.h"
#include "platform/keyboard.h"
#include "platform/production_record.h"
#include "platform/programmer_port.h"

namespace pelorin {

// The machine as the stages see it. main() builds one from the environment; tests build one
// from fakes.
struct Platform {
    PortCourse portCourse;  // how the setup stage chooses the programmer's port
    ProgrammerPort& port;   // the programmer's port, which setup claims
    IspLink& link;          // the device's serial programming interface on it
    Clock& clock;
    Display& display;
    Keyboard& keyboard;
    FileSystem& files;
    CommandInterpreter& commandInterpreter;
    // The program's arguments, one word each as the system hands them over: code page 437, a
    // Linux path (a word with a "/") in the bytes that Linux names it by.
    std::vector<std::string> commandWords;
    // The production line's database (--line), opened before the run; nothing: the files.
    ProductionRecord* productionLine = nullptr;
};

}  // namespace pelorin
