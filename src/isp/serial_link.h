#pragma once

#include <array>
#include <cstdint>

#include "platform/clock.h"
#include "platform/parallel_port.h"

namespace pelorin {

// The device's serial programming interface on the parallel port, wired as ispWiring says.
// Every register write is followed by one wait of timeBase, about 10 microseconds.
struct SerialLink {
    ParallelPort& port;
    Clock& clock;
    std::uint16_t portBase;
    std::uint16_t statusPort;
    float timeBase;
};

// Eight bits of a byte; cell 7 is the most significant.
using BitCells = std::array<std::int16_t, 8>;

// Splits value into cells. A value below 0 is taken plus 256; a value of 256 or more leaves the
// cells as they were.
void byteToBitCells(std::int16_t value, BitCells& cells);

// Sends the eight bits of value, most significant first. Values of 256 and above, and below
// -256, go out as eight 0 bits.
void shiftOutByte(const SerialLink& link, std::int16_t value);

// Clocks eight 0 bits to the device and returns the eight bits it answered.
std::uint8_t shiftInByte(const SerialLink& link);

}  // namespace pelorin
