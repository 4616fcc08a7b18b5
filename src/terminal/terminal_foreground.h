#pragma once

#include <sys/types.h>

namespace pelorin {

// The terminal's foreground process group: given to a child's own group while it runs, so that
// the keys and the terminal's Ctrl-C and Ctrl-Z reach the child, and taken back afterwards. Only
// when this program's group holds the terminal of standard input, output or error (the first
// that is one); run in the background or without a terminal, nothing changes.
class TerminalForeground {
public:
    TerminalForeground();

    bool held() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }

    void giveTo(pid_t group) const;
    void takeBack() const;

private:
    void setForeground(pid_t group) const;

    int descriptor_ = -1;
};

}  // namespace pelorin
