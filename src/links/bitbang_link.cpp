#include "links/bitbang_link.h"

#include <algorithm>
#include <cmath>

namespace pelorin {
namespace {

// In time-base units: the reset pulse's phases are 100 microseconds, and the device gets
// 100 ms after the pulse before it takes Programming Enable.
constexpr float resetPulseUnits = 10.0f;
constexpr float settleUnits = 10000.0f;

constexpr double nanosecondsPerUnit = 10'000.0;

constexpr IspLines resetOnly{.reset = true};

IspLines withData(bool mosi) {
    return {.reset = true, .sck = false, .mosi = mosi};
}

IspLines clockHigh(IspLines lines) {
    lines.sck = true;
    return lines;
}

}  // namespace

LinkAbilities BitBangLink::abilities() const {
    return {.needsTimeBase = true,
            .takesCrystalPace = true,
            .framesInFlight = false,
            .longAnswers = true,
            .threeByteFrames = true};
}

// The device counts bits and bytes from the rising edge of RST, so a pulse puts it at the
// start of a frame. SCK and MOSI stay low throughout.
void BitBangLink::enterProgramming() {
    edge(resetOnly);
    holdFor(resetPulseUnits);
    edge(linesLow);
    holdFor(resetPulseUnits);
    edge(resetOnly);
    if (crystal_)
        holdForNs(crystal_->settleNs);
    else
        holdFor(settleUnits);
}

void BitBangLink::exchange(std::span<FrameExchange> frames) {
    for (FrameExchange& frame : frames) {
        for (std::uint8_t value : frame.sent) shiftOut(value);
        for (std::uint8_t& answer : frame.answer) answer = shiftIn();
        if (crystal_) endFrame();
        // The wait after a frame follows its last phase; a frame without one is followed at
        // once by the next.
        if (frame.waitAfterUnits > 0.0f) holdFor(frame.waitAfterUnits);
    }
}

// Not timed: after a stop signal every reading of the clock raises the stop again, and the
// device must still be let go.
void BitBangLink::releaseTarget() {
    lines_.drive(linesLow);
}

// The data line is set while the clock is low and held through the high phase and one more
// phase after the falling edge, so the device sees it settled at its rising-edge sample. On the
// crystal's pace the data changes with the falling edge instead: the parts want it set one
// crystal period before the rising edge and held two after it (tOVSH, tSHOX), and each phase
// lasts eight and more.
void BitBangLink::shiftOut(std::uint8_t value) {
    for (int index = 7; index >= 0; --index) {
        const IspLines data = withData((value >> index & 1) != 0);
        edge(data);
        holdPhase();
        edge(clockHigh(data));
        holdPhase();
        if (crystal_) continue;
        edge(data);
        holdPhase();
    }
}

// The device changes its data line after a falling clock edge; MISO is read while the clock is
// high, at the end of the high phase, when the line has long been settled.
std::uint8_t BitBangLink::shiftIn() {
    std::uint8_t received = 0;
    for (int bit = 0; bit < 8; ++bit) {
        edge(resetOnly);
        holdPhase();
        edge(clockHigh(resetOnly));
        holdPhase();
        received = static_cast<std::uint8_t>(received << 1 | (lines_.misoHigh() ? 1 : 0));
        if (crystal_) continue;
        edge(resetOnly);
        holdPhase();
    }
    return received;
}

// The phase begins where the driver's call began, less whatever the call took beyond the
// least any call of it has taken: the driver's own cost (an ioctl) is part of the phase, but a
// call held up on its way (the thread preempted before the line changed) must not shorten
// the phase on the line. The first call is taken as all delay.
void BitBangLink::edge(IspLines lines) {
    const std::uint64_t before = clock_.steadyNanoseconds();
    lines_.drive(lines);
    const std::uint64_t after = clock_.steadyNanoseconds();
    const std::uint64_t took = after - before;
    const std::uint64_t ownCost = edges_ == 0 ? 0 : std::min(leastCostNs_, took);
    leastCostNs_ = std::min(leastCostNs_, took);
    ++edges_;
    phaseEndNs_ = after - ownCost;
    driven_ = lines;
}

// On the crystal's pace the frame's last bit ends with its falling edge, and the low phase
// after it lasts until the next frame's first rising edge at the earliest.
void BitBangLink::endFrame() {
    IspLines lowered = driven_;
    lowered.sck = false;
    edge(lowered);
    holdPhase();
}

// One clock phase: the crystal's, else a time-base unit.
void BitBangLink::holdPhase() {
    if (crystal_)
        holdForNs(crystal_->sckPhaseNs);
    else
        holdFor(1.0f);
}

// A hold after another (the wait after a frame after its last phase) adds its length to the
// end of the one before.
void BitBangLink::holdFor(float units) {
    holdForNs(holdNanoseconds(timeBase_, units));
}

void BitBangLink::holdForNs(std::uint64_t nanoseconds) {
    phaseEndNs_ += nanoseconds;
    while (clock_.steadyNanoseconds() < phaseEndNs_) {
    }
}

// The calibration found timeBase passes in 10 us; rounded up, so a hold is never shorter.
std::uint64_t holdNanoseconds(float timeBase, float units) {
    if (timeBase <= 0.0f) return 0;
    const double passes = std::floor(static_cast<double>(units) * timeBase) + 1.0;
    return static_cast<std::uint64_t>(std::ceil(passes * nanosecondsPerUnit / timeBase));
}

}  // namespace pelorin
