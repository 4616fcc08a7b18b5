#include "links/sim/serial_shifter.h"

namespace pelorin {
namespace {

constexpr int bitsPerByte = 8;

}  // namespace

SerialShifter::Event SerialShifter::driveLines(IspLines lines, std::uint64_t nowNs) {
    const bool clockHigh = lines.sck;
    const bool wasClockHigh = clockHigh_;
    clockHigh_ = clockHigh;
    // The clock's falling edges are timed even in reset, so the low phase before the first bit
    // of a session is measured like any other; a pulse that began in reset is no bit.
    if (!lines.reset) {
        if (!clockHigh && wasClockHigh) clockFellAtNs_ = nowNs;
        lowPhaseLongEnough_ = false;
        if (!resetHigh_) return Event::none;
        endSession();
        return Event::sessionEnded;
    }
    resetHigh_ = true;
    if (clockHigh && !wasClockHigh) {
        lowPhaseLongEnough_ = !clockFellAtNs_ || lastedMinimum(*clockFellAtNs_, nowNs);
        sampledBit_ = lines.mosi;
        clockRoseAtNs_ = nowNs;
    }
    return !clockHigh && wasClockHigh ? clockFell(nowNs) : Event::none;
}

// A bit is taken when its clock pulse ends; a pulse too short for the device is not seen at
// all, so it neither counts nor moves MISO on.
SerialShifter::Event SerialShifter::clockFell(std::uint64_t nowNs) {
    const bool highPhaseLongEnough = lastedMinimum(clockRoseAtNs_, nowNs);
    clockFellAtNs_ = nowNs;
    if (!lowPhaseLongEnough_ || !highPhaseLongEnough) return Event::none;

    // Eight shifts push out whatever the byte held from the frame before.
    std::uint8_t& byte = frame_[bitsInFrame_ / bitsPerByte];
    byte = static_cast<std::uint8_t>(byte << 1 | (sampledBit_ ? 1 : 0));
    ++bitsInFrame_;
    if (bitsInFrame_ == bitsPerFrame_) {
        bitsInFrame_ = 0;
        answer_.reset();
        misoHigh_ = true;
        return Event::frameReceived;
    }
    if (bitsInFrame_ == bitsPerFrame_ - bitsPerByte) return Event::answerDue;
    if (answer_) misoHigh_ = (*answer_ >> (bitsPerFrame_ - 1 - bitsInFrame_) & 1) != 0;
    return Event::none;
}

void SerialShifter::answer(std::uint8_t byte) {
    answer_ = byte;
    misoHigh_ = (byte & 0x80) != 0;
}

bool SerialShifter::lastedMinimum(std::uint64_t sinceNs, std::uint64_t nowNs) const {
    return nowNs - sinceNs >= phaseMinimumNs_;
}

void SerialShifter::endSession() {
    resetHigh_ = false;
    bitsInFrame_ = 0;
    frame_ = {};
    answer_.reset();
    misoHigh_ = true;
}

}  // namespace pelorin
