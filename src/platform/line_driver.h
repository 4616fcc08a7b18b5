#pragma once

#include "platform/programmer_port.h"

namespace pelorin {

// The levels of the three lines a programmer drives to the device's serial programming
// interface; true is high.
struct IspLines {
    bool reset = false;  // RST, high while programming
    bool sck = false;    // the serial clock
    bool mosi = false;   // serial data to the device

    bool operator==(const IspLines&) const = default;
};

// The lines as the target runs its own program: reset released, no clock, no data.
inline constexpr IspLines linesLow{};

// A port that drives the device's lines one level at a time, for the bit-bang link: it knows
// its lines and nothing of frames or timing.
class LineDriver : public ProgrammerPort {
public:
    // The three lines at once, in one access where the hardware allows it.
    virtual void drive(IspLines lines) = 0;

    // The level of MISO, the device's serial data, now.
    virtual bool misoHigh() = 0;
};

}  // namespace pelorin
