#pragma once

#include <termios.h>

#include <optional>

namespace pelorin {

// The termios mode of the terminal on one descriptor: raw while the program reads keys, the
// mode found at the start again for the shell and for a child program. Does nothing when the
// descriptor is no terminal. The destructor restores, so every way out gives the mode back.
class TerminalMode {
public:
    explicit TerminalMode(int descriptor);
    ~TerminalMode();
    TerminalMode(const TerminalMode&) = delete;
    TerminalMode& operator=(const TerminalMode&) = delete;

    // Keys unbuffered and not echoed. ISIG stays on, so that Ctrl-C raises SIGINT and Ctrl-Z
    // SIGTSTP as in every other program, without dropping the keys typed before them (NOFLSH);
    // only Ctrl-\ no longer raises SIGQUIT. Applies the mode
    // again when it is already raw, for after a stop in which the shell may have changed it.
    void enterRaw();
    void restore();

private:
    int descriptor_;
    std::optional<termios> original_;
    bool raw_ = false;
};

}  // namespace pelorin
