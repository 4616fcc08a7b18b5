#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/line_driver.h"

namespace pelorin {

// One clock phase of a frame on the device's lines: the levels driven as it begins, held for
// the phase, and whether MISO is read as it ends.
struct LinePhase {
    IspLines lines;
    bool readMiso = false;

    bool operator==(const LinePhase&) const = default;
};

// How the bits of a frame fall into phases.
enum class BitShape {
    // On the time base: three phases a bit. The data is set with SCK low, held through the
    // high phase and one more phase after the falling edge, so the device sees it settled at
    // its rising-edge sample however the phases come out.
    threePhases,
    // On the crystal's pace: two phases a bit, the data changing with the falling edge (the
    // parts want it set one crystal period before the rising edge and held two after it,
    // tOVSH and tSHOX, and each phase lasts eight and more); after the last bit one low phase
    // lasts until the next frame's first rising edge at the earliest.
    twoPhases,
};

// The phases of one frame, RST high throughout: the bytes sent, most significant bit first,
// then answerBytes bytes shifted in while MOSI stays low. The device takes MOSI at each rising
// edge of SCK and changes MISO after each falling edge, so MISO is read at the end of every
// high phase of an answer bit, when the line has long been settled. A link that plays the
// phases one by one (the host-timed player) drives each, holds it and reads where it says; one
// that sends a whole frame's states at once may take them as they are.
std::vector<LinePhase> frameLinePhases(std::span<const std::uint8_t> sent, std::size_t answerBytes,
                                       BitShape shape);

}  // namespace pelorin
