#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "bench_support.h"
#include "console/console.h"
#include "isp/device_parts.h"
#include "isp/programming_run.h"
#include "links/bitbang_link.h"
#include "links/sim/device_settings.h"
#include "os/real_time_clock.h"
#include "platform/line_driver.h"
#include "run/run_state.h"

namespace pelorin::bench {

// Counts the edges on their way to the board (each begins a phase of the link) and the
// readings of MISO.
class CountingLines : public LineDriver {
public:
    explicit CountingLines(LineDriver& lines) : lines_(lines) {}
    void claim(const PortPlace& place) override { lines_.claim(place); }
    void drive(IspLines lines) override {
        ++writes;
        lines_.drive(lines);
    }
    bool misoHigh() override {
        ++reads;
        return lines_.misoHigh();
    }
    long writes = 0;
    long reads = 0;

private:
    LineDriver& lines_;
};

inline constexpr double linkWaitSeconds = 10e-6;
// The reset pulse's two 100 us phases, then 100 ms after reset and after Programming Enable.
inline constexpr double enteringWaitSeconds = 2 * 100e-6 + 2 * 100e-3;
inline constexpr int enteringWrites = 3;
// The write time of the AT89S8252 model.
inline constexpr std::uint64_t defaultPartWriteTimeNs = 2'000'000;

// A run state for LPT1 at 0x378 that writes every one of the 8 KB without an erase; the
// device starts erased.
inline RunState fullImageState(Clock& clock) {
    RunState state = calibratedState(clock);
    std::printf("calibrationCount %d, timeBase %.3f\n", state.calibrationCount,
                static_cast<double>(state.timeBase));
    state.eraseAnswer = "N";
    for (int address = 0; address < flashSize; ++address)
        state.memoryImage.store(static_cast<std::uint16_t>(address),
                                static_cast<std::uint8_t>((address * 7 + 3) & 0xFF));
    return state;
}

// What a full run through claimed lines took.
struct FullImageRun {
    double elapsedSeconds;
    long writes;
    long reads;
    ProgrammingOutcome outcome;
};

inline FullImageRun runFullImage(LineDriver& claimedLines, const RunState& state,
                                 const DevicePart& part = defaultDevicePart()) {
    CountingLines lines(claimedLines);
    RealTimeClock clock;
    BitBangLink link(lines, clock);
    link.useTimeBase(state.timeBase);
    NoDisplay display;
    NoKeys keys;
    Console console(display, keys);
    const auto start = Steady::now();
    const ProgrammingOutcome outcome = programImage(console, {link, clock}, part, state);
    return {secondsSince(start), lines.writes, lines.reads, outcome};
}

// Prints the elapsed time of a run into the part against the nominal wire time: every link
// wait at its 10 us, the part's write-cycle waits and the fixed waits of entering programming
// mode at theirs; and against the waits as they measure here (waitSeconds for one), which
// leaves the link's own overhead.
inline void reportFullImageRun(const std::string& label, const FullImageRun& run,
                               const FlashMemory& memory, const RunState& state, double waitSeconds,
                               const DevicePart& part = defaultDevicePart()) {
    int matching = 0;
    int written = 0;  // an FF is only read where a write can't set bits
    for (int address = 0; address < flashSize; ++address) {
        matching += memory[address] == state.memoryImage.value[address];
        written += part.byteWriteErases || state.memoryImage.value[address] != 0xFF;
    }
    const long linkWaits = run.writes - enteringWrites;
    const double writeCycleWaits = written * part.writeCycleUnits * linkWaitSeconds;
    const double nominal = linkWaits * linkWaitSeconds + writeCycleWaits + enteringWaitSeconds;
    const double measured = nominal * waitSeconds / linkWaitSeconds;
    const long readFrames = run.reads / 8;
    std::printf("%s: %s, %d of %d bytes right, %.2f read frames per byte\n", label.c_str(),
                run.outcome == ProgrammingOutcome::complete ? "complete" : "VERIFY FAILED",
                matching, flashSize, static_cast<double>(readFrames) / flashSize);
    std::printf(
        "  elapsed %.3f s, nominal %.3f s, elapsed / nominal %.4f, elapsed / measured "
        "waits %.4f\n",
        run.elapsedSeconds, nominal, run.elapsedSeconds / nominal, run.elapsedSeconds / measured);
}

// Programs the image into the part through the claimed port and prints how long it took.
inline void measureFullImageRun(const std::string& label, LineDriver& claimedLines,
                                const std::function<FlashMemory()>& deviceMemory,
                                const RunState& state, double waitSeconds,
                                const DevicePart& part = defaultDevicePart()) {
    const FullImageRun run = runFullImage(claimedLines, state, part);
    reportFullImageRun(label, run, deviceMemory(), state, waitSeconds, part);
}

// A full run with instant writes and one with the default part's 2 ms write time, each
// programmed by the given function from the same calibrated state; then, if given, further
// runs from that state.
using FullImageProgrammer =
    std::function<void(const RunState& state, std::uint64_t writeTimeNs, double waitSeconds)>;
using FurtherRuns = std::function<void(const RunState& state, double waitSeconds)>;
inline void measureBothWriteTimes(const FullImageProgrammer& programFullImage,
                                  const FurtherRuns& furtherRuns = {}) {
    RealTimeClock clock;
    const RunState state = fullImageState(clock);
    const double waitSeconds = static_cast<double>(holdNanoseconds(state.timeBase, 1.0f)) * 1e-9;
    std::printf("one link phase: %.3f us\n", waitSeconds * 1e6);
    programFullImage(state, 0, waitSeconds);
    programFullImage(state, defaultPartWriteTimeNs, waitSeconds);
    if (furtherRuns) furtherRuns(state, waitSeconds);
}

}  // namespace pelorin::bench
