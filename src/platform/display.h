#pragma once

#include "platform/screen.h"

namespace pelorin {

// Where the console's screen becomes visible: a terminal, a text dump at the end, or nothing.
class Display {
public:
    virtual ~Display() = default;

    // The screen has changed; show it. Called often, so a renderer draws only what differs.
    virtual void present(const ScreenState& screen) = 0;
};

}  // namespace pelorin
