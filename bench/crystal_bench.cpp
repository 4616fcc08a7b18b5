// The AT89S52 on the simulated board at the pace of its 12 MHz crystal (PELORIN_CRYSTAL=12), in
// real time: 8 KB programmed and verified byte by byte, then read back in pages. Each against
// the part's own limit: a byte of the programming run costs at least two frames of 32 bits at
// the shortest phases (8 tCLCL high, 8 low) and a write cycle of 64 tCLCL + 400 us; a page read
// 258 bytes at the shortest phases. Goals: programming at most 1.25 x its limit, the read
// under 0.5 s.

#include <cstdio>
#include <vector>

#include "full_image_run.h"
#include "isp/crystal_timing.h"
#include "isp/reading_run.h"
#include "links/sim/sim_board.h"
#include "links/sim/simulated_device.h"

namespace {

using namespace pelorin;
using namespace pelorin::bench;

constexpr std::uint32_t crystalHz = 12'000'000;
constexpr double clockPeriodSeconds = 1.0 / crystalHz;
constexpr double shortestBitSeconds = 16 * clockPeriodSeconds;

double programmingLimitSeconds() {
    const double frames = 2 * 32 * shortestBitSeconds;
    const double writeCycle = 64 * clockPeriodSeconds + 400e-6;
    return flashSize * (frames + writeCycle);
}

double readingLimitSeconds() {
    return flashSize / codePageSize * (2 + codePageSize) * 8 * shortestBitSeconds;
}

// The board's AT89S52 on the same crystal, erased, and the link at its pace.
struct CrystalBench {
    explicit CrystalBench(const RunState& state)
        : board([this]() -> std::unique_ptr<TargetDevice> {
              auto made = makeSimulatedPart(
                  {.part = SimulatedPart::at89s52, .crystalHz = crystalHz}, erasedFlash());
              target = made.get();
              return made;
          }) {
        board.claim({});
        link.useTimeBase(state.timeBase);
        const CrystalTiming timing = crystalTiming(part, crystalHz);
        link.useCrystalPace({.sckPhaseNs = timing.sckPhaseNs, .settleNs = timing.settleNs});
    }

    DeviceLink deviceLink() { return {link, clock, crystalHz}; }

    const DevicePart& part = *findDevicePart("at89s52");
    const FlashTargetDevice* target = nullptr;
    SimBoard board;
    RealTimeClock clock;
    BitBangLink link{board, clock};
    NoDisplay display;
    NoKeys keys;
    Console console{display, keys};
};

}  // namespace

int main() {
    RealTimeClock clock;
    const RunState state = fullImageState(clock);
    CrystalBench bench(state);

    auto start = Steady::now();
    const ProgrammingOutcome outcome =
        programImage(bench.console, bench.deviceLink(), bench.part, state);
    const double programming = secondsSince(start);
    int matching = 0;
    for (int address = 0; address < flashSize; ++address)
        matching += bench.target->memory()[address] == state.memoryImage.value[address];
    std::printf("program and verify 8 KB at 12 MHz: %s, %d of %d bytes right\n",
                outcome == ProgrammingOutcome::complete ? "complete" : "VERIFY FAILED", matching,
                flashSize);
    std::printf("  elapsed %.3f s, limit %.3f s, elapsed / limit %.3f (goal 1.25)\n", programming,
                programmingLimitSeconds(), programming / programmingLimitSeconds());

    start = Steady::now();
    const std::optional<std::vector<std::uint8_t>> memory =
        readDevice(bench.console, bench.deviceLink(), bench.part);
    const double reading = secondsSince(start);
    const bool same =
        memory && std::equal(memory->begin(), memory->end(), bench.target->memory().begin());
    std::printf("read 8 KB in pages at 12 MHz: %s\n", same ? "equal" : "DIFFERENT");
    std::printf("  elapsed %.3f s (goal 0.5 s), page-mode limit %.3f s, elapsed / limit %.2f\n",
                reading, readingLimitSeconds(), reading / readingLimitSeconds());
}
