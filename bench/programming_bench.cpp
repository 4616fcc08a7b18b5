// Programs a full 8 KB image into the simulated device in real time, through the simulated
// board and a calibrated time base: the default part once with instant writes and once with
// its 2 ms write time, then the AT89S52 with its own write time (405 us, 64 tCLCL + 400 us at
// 12 MHz), which the programmer waits out with 500 us after every write frame. Prints elapsed
// / nominal, where nominal is every link wait at its 10 us, the write-cycle waits and the
// fixed waits of entering programming mode at theirs; the goal is at most 1.05 with instant
// writes and for the AT89S52. As the calibration may make a wait a little shorter or longer than 10
// us, it also prints the elapsed time against the waits as they measure here: the link's own
// overhead.

#include <cstdio>
#include <string>

#include "full_image_run.h"
#include "links/sim/sim_board.h"
#include "links/sim/simulated_device.h"

namespace {

using namespace pelorin;
using namespace pelorin::bench;

// A full-image run on the simulated board, on the part that the settings name, erased at first.
void programOnSimBoard(const std::string& label, const DeviceSettings& settings,
                       const RunState& state, double waitSeconds,
                       const DevicePart& part = defaultDevicePart()) {
    const FlashMemory erased = erasedFlash();
    const FlashTargetDevice* device = nullptr;
    SimBoard board([&]() -> std::unique_ptr<TargetDevice> {
        auto made = makeSimulatedPart(settings, erased);
        device = made.get();
        return made;
    });
    board.claim({});
    measureFullImageRun(
        label, board, [&] { return device->memory(); }, state, waitSeconds, part);
}

void programFullImage(const RunState& state, std::uint64_t writeTimeNs, double waitSeconds) {
    DeviceSettings settings;
    settings.writeTimeNs = writeTimeNs;
    programOnSimBoard("write time " + std::to_string(writeTimeNs / 1000) + " us", settings, state,
                      waitSeconds);
}

// The AT89S52 model with its datasheet write time.
void programS52FullImage(const RunState& state, double waitSeconds) {
    programOnSimBoard("AT89S52, its own write time", {.part = SimulatedPart::at89s52}, state,
                      waitSeconds, *findDevicePart("at89s52"));
}

}  // namespace

int main() {
    measureBothWriteTimes(programFullImage, programS52FullImage);
}
