#pragma once

#include <chrono>
#include <string>

namespace pelorin {

// Keys in the order typed. A character key is one code page 437 byte; an extended key is two
// bytes, 0 and the PC scan code (0x48 up, 0x50 down, 0x4B left, 0x4D right, 0x47 Home, 0x4F End,
// 0x52 Ins, 0x53 Del, 0x49 PgUp, 0x51 PgDn, 0x3B-0x44 F1-F10, 0x85/0x86 F11/F12).
// Enter is 13, Backspace 8, Esc 27, Ctrl-C 3.
//
// When the input has ended for good (a pipe at its end), a key that can never come raises
// NumberedError inputPastEnd instead of waiting for ever.
class Keyboard {
public:
    virtual ~Keyboard() = default;

    // The oldest waiting key, or an empty text at once when none is waiting.
    virtual std::string pollKey() = 0;

    // Waits for the next key. The wait costs no processor time: it sleeps until a key, a
    // signal or the end of the input comes.
    virtual std::string waitKey() = 0;

    // Lets the time pass without taking a key, asleep as waitKey is: keys typed meanwhile wait
    // for later. A stop signal ends it at once with StopRequested; a resize is drawn meanwhile.
    virtual void pauseFor(std::chrono::milliseconds duration) = 0;

    // Drops every key that is waiting.
    virtual void discardWaiting() = 0;

    // Whether standard input and standard output are both the interactive terminal.
    virtual bool interactive() = 0;
};

}  // namespace pelorin
