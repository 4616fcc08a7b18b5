#include "terminal/terminal_session.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "os/stop_signals.h"
#include "terminal/screen_text.h"

namespace pelorin {
namespace {

constexpr std::string_view resetColoursShowCursor = "\x1b[0m\x1b[?25h";

}  // namespace

TerminalSession::TerminalSession(int inputDescriptor, int outputDescriptor)
    : outputDescriptor_(outputDescriptor),
      inputIsTerminal_(isatty(inputDescriptor) == 1),
      outputIsTerminal_(isatty(outputDescriptor) == 1),
      mode_(inputDescriptor),
      renderer_(terminalSize()) {
    mode_.enterRaw();
}

TerminalSession::~TerminalSession() {
    close();
}

void TerminalSession::present(const ScreenState& screen) {
    lastScreen_ = screen;
    presented_ = true;
    serviceSignals();
    if (outputIsTerminal_ && !handedOver_ && !closed_) writeOut(renderer_.render(screen));
}

void TerminalSession::keepLine(std::string_view line) {
    if (!outputIsTerminal_) keptLines_.emplace_back(line);
}

void TerminalSession::handOver() {
    if (outputIsTerminal_) writeOut(resetColoursShowCursor);
    mode_.restore();
    handedOver_ = true;
}

void TerminalSession::takeBack() {
    handedOver_ = false;
    mode_.enterRaw();
    redraw();
}

void TerminalSession::serviceSignals() {
    const bool suspended = takeSuspendRequest();
    if (suspended) suspend();
    const bool continued = takeContinued() || suspended;
    const bool resized = takeWindowResize();
    if (handedOver_ || closed_) return;
    // The shell may have set its own mode while the program was stopped.
    if (continued) mode_.enterRaw();
    if (continued || resized) redraw();
}

// While a child program runs the terminal is already in its normal mode.
void TerminalSession::suspend() {
    if (!handedOver_ && !closed_) leaveTerminal();
    suspendProcess();
}

void TerminalSession::close() {
    if (closed_) return;
    closed_ = true;
    if (!handedOver_) leaveTerminal();
    if (outputIsTerminal_) return;
    for (const std::string& line : keptLines_) writeOut(lineDumpText(line));
    writeOut(screenDumpText(lastScreen_));
}

void TerminalSession::leaveTerminal() {
    if (outputIsTerminal_)
        writeOut(presented_ ? renderer_.leave(lastScreen_) : std::string(resetColoursShowCursor));
    mode_.restore();
}

void TerminalSession::redraw() {
    renderer_.redrawAll(terminalSize());
    if (outputIsTerminal_ && presented_) writeOut(renderer_.render(lastScreen_));
}

// A failed write (a closed pipe, a terminal that hung up) loses output but not the run.
void TerminalSession::writeOut(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(outputDescriptor_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

TerminalSize TerminalSession::terminalSize() const {
    winsize size{};
    if (ioctl(outputDescriptor_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
        return {};
    return {size.ws_row, size.ws_col};
}

}  // namespace pelorin
