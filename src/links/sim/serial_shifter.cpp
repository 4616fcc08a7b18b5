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

    // Eight shifts push out whatever the byte held from the frame before. What MOSI carries
    // during a long answer is not kept.
    if (bitsInFrame_ < bitsPerFrame_) {
        std::uint8_t& byte = frame_[bitsInFrame_ / bitsPerByte];
        byte = static_cast<std::uint8_t>(byte << 1 | (sampledBit_ ? 1 : 0));
    }
    ++bitsInFrame_;
    if (bitsInFrame_ == bitsInThisFrame_) {
        bitsInFrame_ = 0;
        bitsInThisFrame_ = bitsPerFrame_;
        answer_.clear();
        misoHigh_ = true;
        return Event::frameReceived;
    }
    if (!answer_.empty()) {
        const int bit = bitsInFrame_ - answerStartsAtBit_;
        misoHigh_ = (answer_[bit / bitsPerByte] >> (bitsPerByte - 1 - bit % bitsPerByte) & 1) != 0;
        return Event::none;
    }
    if (bitsInFrame_ % bitsPerByte != 0) return Event::none;
    return bitsInFrame_ == bitsPerFrame_ - bitsPerByte ? Event::answerDue : Event::byteReceived;
}

void SerialShifter::answer(std::uint8_t byte) {
    startAnswer(std::span(&byte, 1));
}

void SerialShifter::answerLong(std::span<const std::uint8_t> bytes) {
    bitsInThisFrame_ = bitsInFrame_ + static_cast<int>(bytes.size()) * bitsPerByte;
    startAnswer(bytes);
}

void SerialShifter::startAnswer(std::span<const std::uint8_t> bytes) {
    answer_.assign(bytes.begin(), bytes.end());
    answerStartsAtBit_ = bitsInFrame_;
    misoHigh_ = (answer_.front() & 0x80) != 0;
}

bool SerialShifter::lastedMinimum(std::uint64_t sinceNs, std::uint64_t nowNs) const {
    return nowNs - sinceNs >= phaseMinimumNs_;
}

void SerialShifter::endSession() {
    resetHigh_ = false;
    bitsInFrame_ = 0;
    bitsInThisFrame_ = bitsPerFrame_;
    frame_ = {};
    answer_.clear();
    misoHigh_ = true;
}

}  // namespace pelorin
