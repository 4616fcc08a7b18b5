#include "links/frame_lines.h"

namespace pelorin {
namespace {

IspLines withData(bool mosi) {
    return {.reset = true, .sck = false, .mosi = mosi};
}

IspLines clockHigh(IspLines lines) {
    lines.sck = true;
    return lines;
}

void addBit(std::vector<LinePhase>& phases, bool mosi, bool readMiso, BitShape shape) {
    const IspLines data = withData(mosi);
    phases.push_back({data});
    phases.push_back({clockHigh(data), readMiso});
    if (shape == BitShape::threePhases) phases.push_back({data});
}

}  // namespace

std::vector<LinePhase> frameLinePhases(std::span<const std::uint8_t> sent, std::size_t answerBytes,
                                       BitShape shape) {
    const std::size_t bits = 8 * (sent.size() + answerBytes);
    std::vector<LinePhase> phases;
    phases.reserve(bits * 3 + 1);
    for (const std::uint8_t value : sent)
        for (int index = 7; index >= 0; --index)
            addBit(phases, (value >> index & 1) != 0, false, shape);
    for (std::size_t bit = 0; bit < 8 * answerBytes; ++bit) addBit(phases, false, true, shape);
    if (shape == BitShape::twoPhases && bits > 0) {
        IspLines lowered = phases.back().lines;
        lowered.sck = false;
        phases.push_back({lowered});
    }
    return phases;
}

}  // namespace pelorin
