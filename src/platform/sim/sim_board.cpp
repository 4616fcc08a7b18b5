#include "platform/sim/sim_board.h"

#include <chrono>
#include <utility>

namespace pelorin {
namespace {

// The BIOS data area's port words, little-endian: LPT1 0x0378, LPT2 0x0278.
std::uint8_t biosByte(std::uint32_t physicalAddress) {
    switch (physicalAddress) {
        case 0x408:
            return 0x78;
        case 0x409:
            return 0x03;
        case 0x40A:
            return 0x78;
        case 0x40B:
            return 0x02;
        default:
            return 0;
    }
}

// Status bits 0 to 6 are inputs the board leaves open; they read high.
constexpr std::uint8_t openStatusInputs = 0x7F;
// BUSY is bit 7, and the port shows it inverted: a high MISO reads as 0.
constexpr std::uint8_t busyBit = 0x80;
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
    return biosByte(physicalAddress);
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
        return device_->misoHigh(now_()) ? openStatusInputs : openStatusInputs | busyBit;
    if (address == static_cast<std::uint16_t>(base_ + 2)) return control_;
    return floatingBus;
}

}  // namespace pelorin
