#include "links/sim/sim_board.h"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace pelorin {

std::uint64_t steadyNanoseconds() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

SimBoard::SimBoard(TargetDeviceMaker makeDevice, NanosecondClock now)
    : makeDevice_(std::move(makeDevice)), now_(std::move(now)) {}

void SimBoard::claim(const PortPlace&) {
    if (!device_) device_ = makeDevice_();
    device_->driveLines(linesLow, now_());
}

void SimBoard::drive(IspLines lines) {
    if (!device_) return;
    device_->driveLines(lines, now_());
    const bool letGo = resetHigh_ && lines == linesLow;
    resetHigh_ = lines.reset;
    if (letGo) keepMemory();
}

// Without a device nothing drives MISO, which reads high like an open input.
bool SimBoard::misoHigh() {
    return !device_ || device_->misoHigh(now_());
}

// The sequence releases the port when it releases the device, and the program once more at its
// end, whichever way the run ended. A failure to save shows at every release from then on, and
// no later save is tried: the message stays the first one.
void SimBoard::release() {
    if (!device_) return;
    keepMemory();
    if (saveFailure_) throw std::runtime_error(*saveFailure_);
}

void SimBoard::keepMemory() {
    if (saveFailure_) return;
    try {
        device_->save();
    } catch (const std::runtime_error& error) {
        saveFailure_ = error.what();
    }
}

}  // namespace pelorin
