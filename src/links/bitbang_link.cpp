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
    const BitShape shape = crystal_ ? BitShape::twoPhases : BitShape::threePhases;
    for (FrameExchange& frame : frames) {
        play(frameLinePhases(frame.sent, frame.answer.size(), shape), frame.answer);
        // The wait after a frame follows its last phase; a frame without one is followed at
        // once by the next.
        if (frame.waitAfterUnits > 0.0f) holdFor(frame.waitAfterUnits);
    }
}

// Each phase from its edge, MISO read where the phase says, the bits read filling answer most
// significant first.
void BitBangLink::play(const std::vector<LinePhase>& phases, std::span<std::uint8_t> answer) {
    std::size_t bitsRead = 0;
    for (const LinePhase& phase : phases) {
        edge(phase.lines);
        holdPhase();
        if (!phase.readMiso) continue;
        std::uint8_t& byte = answer[bitsRead / 8];
        if (bitsRead % 8 == 0) byte = 0;
        byte = static_cast<std::uint8_t>(byte << 1 | (lines_.misoHigh() ? 1 : 0));
        ++bitsRead;
    }
}

// Not timed: after a stop signal every reading of the clock raises the stop again, and the
// device must still be let go.
void BitBangLink::releaseTarget() {
    lines_.drive(linesLow);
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
