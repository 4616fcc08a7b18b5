// How long the bit-bang link's phases last after a real calibration, as a ratio to their
// nominal length (holdNanoseconds: the goal is 1.00 to 1.05 on an idle machine), over a line
// driver that costs nothing and over one whose every edge costs 4 us, as an ioctl through a
// slow driver may: the phases are deadlines from their edge, so the cost is part of the phase
// and the ratio stays the same. So for one unit of the time base and for the AT89S52's phase on
// a 12 MHz crystal, 834 ns, which such a driver can't reach: its phases last the driver's 4 us.
// Also what one reading of the steady clock costs.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "bench_support.h"
#include "links/bitbang_link.h"
#include "os/real_time_clock.h"

namespace {

using namespace pelorin;
using namespace pelorin::bench;

// Lines that spend costNs of busy time on every edge, as a driver's system call would.
class CostlyLines : public LineDriver {
public:
    explicit CostlyLines(double costNs) : costNs_(costNs) {}
    void claim(const PortPlace&) override {}
    void drive(IspLines) override {
        const auto start = Steady::now();
        while (secondsSince(start) * 1e9 < costNs_) {
        }
    }
    bool misoHigh() override { return true; }

private:
    double costNs_;
};

double nanosecondsPerReading(RealTimeClock& clock) {
    constexpr int readings = 20'000'000;
    const auto start = Steady::now();
    for (int reading = 0; reading < readings; ++reading) clock.steadyNanoseconds();
    return secondsSince(start) * 1e9 / readings;
}

// The median length of one phase, from the phases of a sent byte: 24 on the time base, 17 on
// a crystal's pace (two a bit and the frame's closing one).
double medianPhaseNanoseconds(BitBangLink& link, double phasesPerByte, int repetitions) {
    std::vector<double> phases;
    const std::uint8_t value = 0x5A;
    for (int repetition = 0; repetition < repetitions; ++repetition) {
        FrameExchange frame{.sent = std::span(&value, 1), .answer = {}, .waitAfterUnits = 0.0f};
        const auto start = Steady::now();
        link.exchange(std::span(&frame, 1));
        phases.push_back(secondsSince(start) * 1e9 / phasesPerByte);
    }
    std::nth_element(phases.begin(), phases.begin() + repetitions / 2, phases.end());
    return phases[repetitions / 2];
}

}  // namespace

int main() {
    RealTimeClock clock;
    const RunState state = calibratedState(clock);
    std::printf("calibrationCount %d, timeBase %.3f, %.2f ns a calibration pass\n",
                state.calibrationCount, static_cast<double>(state.timeBase),
                5e9 / state.calibrationCount);
    std::printf("one steady clock reading: %.1f ns\n", nanosecondsPerReading(clock));
    // One time-base unit, and the AT89S52's phase on a 12 MHz crystal (8 tCLCL and a quarter).
    const std::optional<CrystalPace> paces[] = {std::nullopt,
                                                CrystalPace{.sckPhaseNs = 834, .settleNs = 0}};
    for (const std::optional<CrystalPace>& pace : paces) {
        const double nominal =
            pace ? static_cast<double>(pace->sckPhaseNs) : holdNanoseconds(state.timeBase, 1.0f);
        for (const double costNs : {0.0, 4000.0}) {
            CostlyLines lines(costNs);
            BitBangLink link(lines, clock);
            link.useTimeBase(state.timeBase);
            if (pace) link.useCrystalPace(*pace);
            const double median = medianPhaseNanoseconds(link, pace ? 17.0 : 24.0, 2001);
            std::printf(
                "%s phase, edge cost %5.0f ns: nominal %8.1f ns, median %8.1f ns, ratio "
                "%.3f\n",
                pace ? "crystal" : "time-base", costNs, nominal, median, median / nominal);
        }
    }
}
