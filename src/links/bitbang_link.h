#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "links/frame_lines.h"
#include "platform/clock.h"
#include "platform/isp_link.h"
#include "platform/line_driver.h"

namespace pelorin {

// How long a phase or wait of units time-base units lasts: what the calibrated delay loop takes
// for floor(units x timeBase) + 1 passes, 10 us / timeBase each; 0 before a time base is known.
std::uint64_t holdNanoseconds(float timeBase, float units);

// The device's serial programming interface bit-banged over a line driver, the host timing
// every phase: the player of a frame's line states (links/frame_lines.h). Each phase ends at
// the edge that began it plus its length, read on the steady clock: what the driver spends on
// an edge (an ioctl, a slow bus) is part of the phase, not added to it, and every phase lasts
// at least its length, as holdNanoseconds gives it. Given the crystal's pace, the clock
// follows it instead: each phase its nanoseconds, and a bit two phases.
class BitBangLink : public IspLink {
public:
    BitBangLink(LineDriver& lines, Clock& clock) : lines_(lines), clock_(clock) {}

    LinkAbilities abilities() const override;
    void useTimeBase(float timeBase) override { timeBase_ = timeBase; }
    void useCrystalPace(const CrystalPace& pace) override { crystal_ = pace; }

    void enterProgramming() override;
    void exchange(std::span<FrameExchange> frames) override;
    void releaseTarget() override;

private:
    void edge(IspLines lines);
    void holdFor(float units);
    void holdForNs(std::uint64_t nanoseconds);
    void holdPhase();
    void play(const std::vector<LinePhase>& phases, std::span<std::uint8_t> answer);

    LineDriver& lines_;
    Clock& clock_;
    float timeBase_ = 0.0f;
    std::optional<CrystalPace> crystal_;
    std::uint64_t phaseEndNs_ = 0;
    std::uint64_t leastCostNs_ = UINT64_MAX;  // the quickest call of the driver so far
    long edges_ = 0;
};

}  // namespace pelorin
