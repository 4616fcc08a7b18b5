// Programs a full 8 KB image into the simulated device in real time, through the simulated
// board and a calibrated time base, once with instant writes and once with the default 2 ms
// write time. Prints elapsed / nominal, where nominal is every link wait at its 10 us and the
// fixed waits of entering programming mode at theirs; the goal is at most 1.05 with instant
// writes. As the calibration may make a wait a little shorter or longer than 10 us, it also
// prints the elapsed time against the waits as they measure here: the link's own overhead.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "console/console.h"
#include "isp/programming_run.h"
#include "platform/linux/real_time_clock.h"
#include "platform/sim/flash_device.h"
#include "platform/sim/sim_board.h"
#include "run/run_state.h"
#include "setup/time_base.h"

namespace {

using namespace pelorin;
using namespace pelorin::bench;

// Counts the data register writes on their way to the board: each is followed by one wait.
class CountingPort : public ParallelPort {
public:
    explicit CountingPort(ParallelPort& port) : port_(port) {}
    std::uint8_t readBiosByte(std::uint32_t address) override {
        return port_.readBiosByte(address);
    }
    void claim(int lpt, std::uint16_t base) override { port_.claim(lpt, base); }
    void writeByte(std::uint16_t address, std::uint8_t value) override {
        ++writes;
        port_.writeByte(address, value);
    }
    std::uint8_t readByte(std::uint16_t address) override {
        ++reads;
        return port_.readByte(address);
    }
    long writes = 0;
    long reads = 0;

private:
    ParallelPort& port_;
};

constexpr double linkWaitSeconds = 10e-6;
// The reset pulse's two 100 us phases, then 100 ms after reset and after Programming Enable.
constexpr double enteringWaitSeconds = 2 * 100e-6 + 2 * 100e-3;
constexpr int enteringWrites = 3;

void programFullImage(const RunState& state, std::uint64_t writeTimeNs, double waitSeconds) {
    DeviceSettings settings;
    settings.writeTimeNs = writeTimeNs;
    FlashMemory erased;
    erased.fill(0xFF);
    const FlashDevice* device = nullptr;
    SimBoard board([&]() -> std::unique_ptr<TargetDevice> {
        auto made = std::make_unique<FlashDevice>(settings, erased);
        device = made.get();
        return made;
    });
    CountingPort port(board);
    port.claim(1, static_cast<std::uint16_t>(state.portBase));
    RealTimeClock clock;
    NoDisplay display;
    NoKeys keys;
    Console console(display, keys);

    const auto start = Steady::now();
    const ProgrammingOutcome outcome = programImage(console, port, clock, state);
    const double elapsed = secondsSince(start);

    int matching = 0;
    for (int address = 0; address < flashSize; ++address)
        matching += device->memory()[address] == state.memoryImage.value[address];
    const long linkWaits = port.writes - enteringWrites;
    const double nominal = linkWaits * linkWaitSeconds + enteringWaitSeconds;
    const double measured = nominal * waitSeconds / linkWaitSeconds;
    const long readFrames = port.reads / 8;
    std::printf("write time %4.1f ms: %s, %d of %d bytes right, %.2f read frames per byte\n",
                static_cast<double>(writeTimeNs) / 1e6,
                outcome == ProgrammingOutcome::complete ? "complete" : "VERIFY FAILED", matching,
                flashSize, static_cast<double>(readFrames) / flashSize);
    std::printf(
        "  elapsed %.3f s, nominal %.3f s, elapsed / nominal %.4f, elapsed / measured "
        "waits %.4f\n",
        elapsed, nominal, elapsed / nominal, elapsed / measured);
}

}  // namespace

int main() {
    RealTimeClock clock;
    RunState state = calibratedState(clock);
    std::printf("calibrationCount %d, timeBase %.3f\n", state.calibrationCount,
                static_cast<double>(state.timeBase));

    state.portBase = 0x378;
    state.statusPort = 0x379;
    state.eraseAnswer = "N";
    for (int address = 0; address < flashSize; ++address)
        state.memoryImage.store(static_cast<std::uint16_t>(address),
                                static_cast<std::uint8_t>((address * 7 + 3) & 0xFF));

    const double waitSeconds = medianDelaySeconds(clock, state.timeBase, 20001);
    std::printf("one link wait: %.3f us\n", waitSeconds * 1e6);

    programFullImage(state, 0, waitSeconds);
    programFullImage(state, DeviceSettings{}.writeTimeNs, waitSeconds);
}
