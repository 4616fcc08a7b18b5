#include "isp/device_commands.h"

#include "platform/isp_wiring.h"
#include "timing/clock_deadline.h"
#include "timing/delay.h"

namespace pelorin {
namespace {

constexpr std::uint8_t commandPrefix = 0xAC;
constexpr std::uint8_t programmingEnable = 0x53;
constexpr std::uint8_t chipErase = 0x04;
constexpr std::uint8_t writeCodeByte = 2;
constexpr std::uint8_t readCodeBits = 1;

// The device reacts to frames only while RST is high; the rising edge of RST starts its count
// of bits and bytes, so a pulse puts it at the start of a frame.
// SCK and MOSI stay low throughout.
constexpr std::uint8_t resetHigh = ispWiring.resetMask();
constexpr std::uint8_t resetLow = 0;

// In units of timeBase (10 microseconds): the reset pulse's phases are 100 microseconds, the
// device gets 100 ms after reset and after enabling, and 500 ms for the chip erase.
constexpr float resetPulseUnits = 10.0f;
constexpr float settleUnits = 10000.0f;
constexpr double eraseUnits = 50000.0;

// Lock bits are written like a code byte; 100 ms outlasts every part's write cycle many times.
constexpr float lockBitsWriteUnits = settleUnits;

// A written byte that has not read back equal within this time counts as failed.
constexpr float verifyWindowSeconds = 1.0f;

void writeResetThenWait(const SerialLink& link, std::uint8_t value, float units) {
    link.port.writeByte(link.portBase, value);
    delay(link.clock, link.timeBase * units);
}

// The first byte may be a command of 256 or more, which the link sends as eight 0 bits.
void sendFrame(const SerialLink& link, std::uint16_t first, std::uint8_t second,
               std::uint8_t third) {
    shiftOutByte(link, first);
    shiftOutByte(link, second);
    shiftOutByte(link, third);
}

FrameHeader frameHeader(std::uint16_t address, std::uint8_t commandBits) {
    const int high = address / 256;
    return {static_cast<std::uint16_t>(high * 8 + commandBits),
            static_cast<std::uint8_t>(address % 256)};
}

void sendWholeFrame(const SerialLink& link, const Frame& frame) {
    for (int index = 0; index < frame.length; ++index) shiftOutByte(link, frame.bytes[index]);
}

// The part answers in the frame's last byte while the link clocks 0 bits.
std::uint8_t answerOfFrame(const SerialLink& link, const Frame& frame) {
    for (int index = 0; index + 1 < frame.length; ++index) shiftOutByte(link, frame.bytes[index]);
    return shiftInByte(link);
}

std::uint8_t readBack(const SerialLink& link, FrameHeader header) {
    shiftOutByte(link, header.command);
    shiftOutByte(link, header.low);
    return shiftInByte(link);
}

}  // namespace

FrameHeader writeFrameHeader(std::uint16_t address) {
    return frameHeader(address, writeCodeByte);
}
FrameHeader readFrameHeader(std::uint16_t address) {
    return frameHeader(address, readCodeBits);
}

void enterProgrammingMode(const SerialLink& link, const std::string& eraseAnswer) {
    writeResetThenWait(link, resetHigh, resetPulseUnits);
    writeResetThenWait(link, resetLow, resetPulseUnits);
    writeResetThenWait(link, resetHigh, settleUnits);
    sendFrame(link, commandPrefix, programmingEnable, 0);
    delay(link.clock, link.timeBase * settleUnits);
    if (eraseAnswer != "J") return;
    sendFrame(link, commandPrefix, chipErase, 0);
    delay(link.clock, static_cast<float>(link.timeBase * eraseUnits));
}

// There is no fixed write delay: the device's write time is absorbed by reading back until the
// byte matches. The clock is read after every read frame, also after the one that matched, and
// only the last answer decides.
VerifyOutcome writeVerifyByte(const SerialLink& link, std::uint16_t address, std::uint8_t value) {
    const FrameHeader write = writeFrameHeader(address);
    sendFrame(link, write.command, write.low, value);
    ClockDeadline deadline(link.clock.clockSeconds(), verifyWindowSeconds);
    std::uint8_t answer = 0;
    bool windowPassed = false;
    do {
        answer = readBack(link, readFrameHeader(address));
        windowPassed = deadline.passedBy(link.clock.clockSeconds());
    } while (answer != value && !windowPassed);
    return answer == value ? VerifyOutcome::verified : VerifyOutcome::notVerified;
}

std::uint8_t readCodeByte(const SerialLink& link, std::uint16_t address) {
    return readBack(link, readFrameHeader(address));
}

void writeLockBits(const SerialLink& link, const DevicePart& part, int mode) {
    for (const Frame& frame : writeLockBitsFrames(part, mode)) {
        sendWholeFrame(link, frame);
        delay(link.clock, link.timeBase * lockBitsWriteUnits);
    }
}

std::optional<int> readLockMode(const SerialLink& link, const DevicePart& part) {
    if (!part.readLockBits) return std::nullopt;
    return lockModeOfAnswer(part, answerOfFrame(link, readLockBitsFrame(part)));
}

}  // namespace pelorin
