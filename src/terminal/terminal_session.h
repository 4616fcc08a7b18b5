#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "terminal/terminal_mode.h"
#include "terminal/terminal_renderer.h"

namespace pelorin {

// What a child program needs of the terminal's owner.
class TerminalOwner {
public:
    virtual ~TerminalOwner() = default;

    // Normal mode for a child: cooked, colours reset, cursor shown where the console's stands.
    // A child that has run keeps the terminal: nothing is drawn after it, so what it left stays.
    virtual void handOver() = 0;

    // The child could not start after all: raw mode again and the whole screen drawn anew.
    virtual void takeBack() = 0;

    // Deals with the terminal signals that have come: a resize, Ctrl-Z, a continue.
    virtual void serviceSignals() = 0;
};

// The program's hold on standard input and output. On a terminal input: raw mode. On a
// terminal output: the screen drawn with escape sequences, redrawn after a resize. On any other
// output: no escape sequence at all, and the kept lines and the last screen written as text
// when the program ends.
class TerminalSession : public Display, public TerminalOwner {
public:
    TerminalSession(int inputDescriptor, int outputDescriptor);
    ~TerminalSession() override;
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    bool inputIsTerminal() const { return inputIsTerminal_; }
    bool outputIsTerminal() const { return outputIsTerminal_; }

    void present(const ScreenState& screen) override;
    void keepLine(std::string_view line) override;
    void handOver() override;
    void takeBack() override;
    void serviceSignals() override;

    // The program ends: mode and colours restored with the cursor below the screen's text, or
    // the text dump; nothing on a terminal that a child has had. Only the first call does
    // anything; the destructor makes sure of one.
    void close();

private:
    void suspend();
    void leaveTerminal();
    void redraw();
    void writeOut(std::string_view bytes);
    TerminalSize terminalSize() const;

    int outputDescriptor_;
    bool inputIsTerminal_;
    bool outputIsTerminal_;
    TerminalMode mode_;
    TerminalRenderer renderer_;
    ScreenState lastScreen_;
    std::vector<std::string> keptLines_;
    bool presented_ = false;
    bool handedOver_ = false;
    bool closed_ = false;
};

}  // namespace pelorin
