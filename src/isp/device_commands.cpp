#include "isp/device_commands.h"

#include "platform/isp_wiring.h"
#include "timing/clock_deadline.h"
#include "timing/delay.h"

namespace pelorin {
namespace {

// The device reacts to frames only while RST is high; the rising edge of RST starts its count
// of bits and bytes, so a pulse puts it at the start of a frame.
// SCK and MOSI stay low throughout.
constexpr std::uint8_t resetHigh = ispWiring.resetMask();
constexpr std::uint8_t resetLow = 0;

// In units of timeBase (10 microseconds): the reset pulse's phases are 100 microseconds, the
// device gets 100 ms after reset and after enabling.
constexpr float resetPulseUnits = 10.0f;
constexpr float settleUnits = 10000.0f;

// A part out of step with the frames (noise on a line, a crystal still starting) misses the
// echo; a fresh reset pulse puts it back at the start of a frame. Three tries, as programmers
// of these parts do, tell a part that answers from one that is not there.
constexpr int enableTries = 3;

// The wait after Chip Erase outlasts the part's longest erase time by a quarter.
constexpr float eraseMargin = 1.25f;

// Lock bits are written like a code byte; 100 ms outlasts every part's write cycle many times.
constexpr float lockBitsWriteUnits = settleUnits;

// A written byte that has not read back equal within this time counts as failed.
constexpr float verifyWindowSeconds = 1.0f;

void writeResetThenWait(const SerialLink& link, std::uint8_t value, float units) {
    link.port.writeByte(link.portBase, value);
    delay(link.clock, link.timeBase * units);
}

void sendFrame(const SerialLink& link, const Frame& frame) {
    for (int index = 0; index < frame.length; ++index) shiftOutByte(link, frame.bytes[index]);
}

// Sends all but the frame's last byte and returns what the device answers in it.
std::uint8_t exchangeFrame(const SerialLink& link, const Frame& frame) {
    for (int index = 0; index < frame.length - 1; ++index) shiftOutByte(link, frame.bytes[index]);
    return static_cast<std::uint8_t>(shiftInByte(link));
}

// A reset pulse, then Programming Enable; whether the part echoed it, where it echoes.
bool enableProgramming(const SerialLink& link, const DevicePart& part) {
    writeResetThenWait(link, resetHigh, resetPulseUnits);
    writeResetThenWait(link, resetLow, resetPulseUnits);
    writeResetThenWait(link, resetHigh, settleUnits);
    const Frame enable = programmingEnableFrame(part);
    bool echoed = true;
    if (part.enableEcho)
        echoed = exchangeFrame(link, enable) == *part.enableEcho;
    else
        sendFrame(link, enable);
    delay(link.clock, link.timeBase * settleUnits);
    return echoed;
}

bool enableWithTries(const SerialLink& link, const DevicePart& part) {
    for (int attempt = 1; attempt <= enableTries; ++attempt)
        if (enableProgramming(link, part)) return true;
    return false;
}

// A write sent while the part still erases is lost. The time-base wait alone would end early
// on a time base that came out too small, so a part that gives its longest erase time is also
// waited for on the clock.
void waitAfterErase(const SerialLink& link, const DevicePart& part) {
    if (part.longestEraseSeconds <= 0.0f) {
        delay(link.clock, link.timeBase * part.eraseWaitUnits);
        return;
    }
    ClockDeadline deadline(link.clock.clockSeconds(), part.longestEraseSeconds * eraseMargin);
    delay(link.clock, link.timeBase * part.eraseWaitUnits);
    while (!deadline.passedBy(link.clock.clockSeconds())) {
    }
}

}  // namespace

DeviceEntry enterProgrammingMode(const SerialLink& link, const DevicePart& part) {
    if (!enableWithTries(link, part)) return {.outcome = EntryOutcome::noAnswer};
    return identifyDevice(link, part);
}

// Lock bits first: in modes 3 and 4 the signature reads as nothing the part would answer.
DeviceEntry identifyDevice(const SerialLink& link, const DevicePart& part) {
    DeviceEntry entry;
    entry.lockMode = readLockMode(link, part).value_or(1);
    if (entry.lockMode >= 3) {
        entry.outcome = EntryOutcome::signatureHidden;
        return entry;
    }
    if (!part.signature) return entry;
    for (int index = 0; index < 3; ++index)
        entry.signature[index] = exchangeFrame(link, readSignatureFrame(part, index));
    if (entry.signature != *part.signature) entry.outcome = EntryOutcome::wrongSignature;
    return entry;
}

bool eraseAsked(const std::string& eraseAnswer) {
    return eraseAnswer == "J";
}

void eraseDevice(const SerialLink& link, const DevicePart& part) {
    sendFrame(link, chipEraseFrame(part));
    waitAfterErase(link, part);
}

// The default part shows the end of its write by DATA polling (bit 7 of the data comes back
// inverted until then), so the read-back polls at once and absorbs the write time. A part
// without it obeys no frame during its write cycle, so that cycle is waited out first. The clock is
// read after every read frame, also after the one that matched, and only the last answer
// decides.
VerifyOutcome writeVerifyByte(const SerialLink& link, const DevicePart& part, std::uint16_t address,
                              std::uint8_t value) {
    sendFrame(link, writeCodeFrame(part, address, value));
    if (part.writeCycleUnits > 0.0f) delay(link.clock, link.timeBase * part.writeCycleUnits);
    ClockDeadline deadline(link.clock.clockSeconds(), verifyWindowSeconds);
    const Frame read = readCodeFrame(part, address);
    std::uint8_t answer = 0;
    bool windowPassed = false;
    do {
        answer = exchangeFrame(link, read);
        windowPassed = deadline.passedBy(link.clock.clockSeconds());
    } while (answer != value && !windowPassed);
    return answer == value ? VerifyOutcome::verified : VerifyOutcome::notVerified;
}

std::uint8_t readCodeByte(const SerialLink& link, const DevicePart& part, std::uint16_t address) {
    return exchangeFrame(link, readCodeFrame(part, address));
}

void writeLockBits(const SerialLink& link, const DevicePart& part, int mode) {
    for (const Frame& frame : writeLockBitsFrames(part, mode)) {
        sendFrame(link, frame);
        delay(link.clock, link.timeBase * lockBitsWriteUnits);
    }
}

std::optional<int> readLockMode(const SerialLink& link, const DevicePart& part) {
    if (!part.readLockBits) return std::nullopt;
    return lockModeOfAnswer(part, exchangeFrame(link, readLockBitsFrame(part)));
}

}  // namespace pelorin
