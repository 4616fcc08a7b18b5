#pragma once

#include <string_view>

#include "platform/screen.h"

namespace pelorin {

// Where the console's screen becomes visible: a terminal, a text dump at the end, or nothing.
class Display {
public:
    virtual ~Display() = default;

    // The screen has changed; show it. Called often, so a renderer draws only what differs.
    virtual void present(const ScreenState& screen) = 0;

    // A line (code page 437) that a later step will cover on the screen, and that a reader of
    // the run's text must still find: the name of a file that was not found, which the prompt
    // that follows wipes. A terminal has shown it; the text written at the end for output that
    // is no terminal holds such lines above the final screen. A display that writes no text
    // keeps nothing.
    virtual void keepLine(std::string_view line) { static_cast<void>(line); }
};

}  // namespace pelorin
