#include "links/sim/sim_board.h"

#include <chrono>
#include <stdexcept>
#include <utility>

#include "platform/isp_wiring.h"

namespace pelorin {
namespace {

// The status inputs other than MISO are left open by the board; they read high.
constexpr std::uint8_t openStatusInputs = static_cast<std::uint8_t>(~ispWiring.misoMask());
constexpr std::uint8_t floatingBus = 0xFF;

}  // namespace

std::uint64_t steadyNanoseconds() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

SimBoard::SimBoard(TargetDeviceMaker makeDevice, NanosecondClock now)
    : makeDevice_(std::move(makeDevice)), now_(std::move(now)) {}

std::uint8_t SimBoard::readBiosByte(std::uint32_t physicalAddress) {
    return usualBiosByte(physicalAddress);
}

void SimBoard::claim(int, std::uint16_t baseAddress) {
    base_ = baseAddress;
    if (!device_) device_ = makeDevice_();
}

void SimBoard::writeByte(std::uint16_t address, std::uint8_t value) {
    if (!device_) return;
    if (address == base_) {
        data_ = value;
        device_->driveLines(value, now_());
    } else if (address == static_cast<std::uint16_t>(base_ + 2)) {
        control_ = value;
    }
}

std::uint8_t SimBoard::readByte(std::uint16_t address) {
    if (!device_) return floatingBus;
    if (address == base_) return data_;
    if (address == static_cast<std::uint16_t>(base_ + 1))
        return openStatusInputs | ispWiring.misoStatus(device_->misoHigh(now_()));
    if (address == static_cast<std::uint16_t>(base_ + 2)) return control_;
    return floatingBus;
}

// The sequence releases the port when it releases the device, and the program once more at its
// end, whichever way the run ended: only the first release writes, and a failure of it shows
// again at every later one.
void SimBoard::release() {
    if (!device_) return;
    if (!released_) {
        released_ = true;
        try {
            device_->save();
        } catch (const std::runtime_error& error) {
            saveFailure_ = error.what();
        }
    }
    if (saveFailure_) throw std::runtime_error(*saveFailure_);
}

}  // namespace pelorin
