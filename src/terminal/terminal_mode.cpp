#include "terminal/terminal_mode.h"

#include <unistd.h>

namespace pelorin {

TerminalMode::TerminalMode(int descriptor) : descriptor_(descriptor) {
    termios found{};
    if (tcgetattr(descriptor_, &found) == 0) original_ = found;
}

TerminalMode::~TerminalMode() {
    restore();
}

void TerminalMode::enterRaw() {
    if (!original_) return;
    termios raw = *original_;
    // No line editing, no echo, no Ctrl-V/Ctrl-O processing, no Ctrl-S/Ctrl-Q flow control; CR
    // arrives as CR. Output processing stays, so that a message to stderr still starts its line.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    // Ctrl-C and Ctrl-Z leave the keys typed before them waiting instead of dropping them.
    raw.c_lflag |= NOFLSH;
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    // Ctrl-\ would end the program by SIGQUIT without giving the terminal back; here it is a key.
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(descriptor_, TCSANOW, &raw) == 0) raw_ = true;
}

void TerminalMode::restore() {
    if (!raw_) return;
    tcsetattr(descriptor_, TCSANOW, &*original_);
    raw_ = false;
}

}  // namespace pelorin
