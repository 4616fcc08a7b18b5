#include "isp/device_commands.h"

#include <algorithm>
#include <cmath>

#include "isp/crystal_timing.h"
#include "timing/clock_deadline.h"

namespace pelorin {
namespace {

// In time-base units (10 microseconds): the device gets 100 ms after Programming Enable.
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

// The whole frame, then the wait the device needs after it.
FrameExchange wholeFrame(const Frame& frame, float waitAfterUnits = 0.0f) {
    return {.sent = std::span(frame.bytes.data(), frame.length),
            .answer = {},
            .waitAfterUnits = waitAfterUnits};
}

// All but the frame's last byte, whose answer goes to answer.
FrameExchange answeredFrame(const Frame& frame, std::uint8_t& answer, float waitAfterUnits = 0.0f) {
    return {.sent = std::span(frame.bytes.data(), frame.length - 1),
            .answer = std::span(&answer, 1),
            .waitAfterUnits = waitAfterUnits};
}

void sendFrame(const DeviceLink& device, const Frame& frame, float waitAfterUnits = 0.0f) {
    FrameExchange exchange = wholeFrame(frame, waitAfterUnits);
    device.link.exchange(std::span(&exchange, 1));
}

// Sends all but the frame's last byte and returns what the device answers in it.
std::uint8_t exchangeFrame(const DeviceLink& device, const Frame& frame,
                           float waitAfterUnits = 0.0f) {
    std::uint8_t answer = 0;
    FrameExchange exchange = answeredFrame(frame, answer, waitAfterUnits);
    device.link.exchange(std::span(&exchange, 1));
    return answer;
}

// Reads the byte back until it matches or the verify window has passed. The clock is read
// after every read frame, also after the one that matched, and only a read sent after the
// window had passed may fail the byte: a run held up between its reads (the process stopped,
// a loaded machine) for longer than the window reads once more, and that read decides.
VerifyOutcome pollUntilEqual(const DeviceLink& device, const DevicePart& part,
                             std::uint16_t address, std::uint8_t value) {
    ClockDeadline deadline(device.clock.clockSeconds(), verifyWindowSeconds);
    const Frame read = readCodeFrame(part, address);
    bool windowPassed = false;
    for (;;) {
        const std::uint8_t answer = exchangeFrame(device, read);
        const bool sentAfterWindow = windowPassed;
        windowPassed = deadline.passedBy(device.clock.clockSeconds());
        if (answer == value) return VerifyOutcome::verified;
        if (sentAfterWindow) return VerifyOutcome::notVerified;
    }
}

// A reset pulse, then Programming Enable; whether the part echoed it, where it echoes.
bool enableProgramming(const DeviceLink& device, const DevicePart& part) {
    device.link.enterProgramming();
    const Frame enable = programmingEnableFrame(part);
    if (!part.enableEcho) {
        sendFrame(device, enable, settleUnits);
        return true;
    }
    return exchangeFrame(device, enable, settleUnits) == *part.enableEcho;
}

bool enableWithTries(const DeviceLink& device, const DevicePart& part) {
    for (int attempt = 1; attempt <= enableTries; ++attempt)
        if (enableProgramming(device, part)) return true;
    return false;
}

// Whether a write of the value would change nothing: FF on a part whose write only clears bits.
// The AT89S51/52 have no data polling and leave MISO high while a write runs, so a read-back
// during the write answers FF, and only for FF can that answer pass for the byte. Such a value
// is not written and so starts no write cycle: the byte is verified by one read, which fails
// where a 0 bit would have had to become 1 (only Chip Erase does that). Every other value
// reads back equal only once it stands in the cell, so polling within the window absorbs a
// write cycle however long it lasts, and one that cannot be done never verifies.
bool writeChangesNothing(const DevicePart& part, std::uint8_t value) {
    return !part.byteWriteErases && value == 0xFF;
}

constexpr double nanosecondsPerUnit = 10'000.0;

// The part's longest write cycle on the target's crystal, with its margin, where the run knows
// the crystal; else the wait of the parts table.
float writeCycleUnits(const DeviceLink& device, const DevicePart& part) {
    if (!device.crystalHz) return part.writeCycleUnits;
    return static_cast<float>(crystalTiming(part, *device.crystalHz).writeCycleNs /
                              nanosecondsPerUnit);
}

// The same in nanoseconds, for a programmer that waits on a clock of its own.
std::uint64_t writeCycleNs(const DeviceLink& device, const DevicePart& part) {
    if (device.crystalHz) return crystalTiming(part, *device.crystalHz).writeCycleNs;
    return static_cast<std::uint64_t>(std::llround(part.writeCycleUnits * nanosecondsPerUnit));
}

FrameBytes sentBytes(const Frame& frame, int answerBytes) {
    FrameBytes bytes;
    bytes.length = static_cast<std::uint8_t>(frame.length - answerBytes);
    std::copy_n(frame.bytes.begin(), bytes.length, bytes.bytes.begin());
    return bytes;
}

// The part's rules for one byte of a write block, as writeVerifyByte states them for frames.
BlockByte blockByte(const DeviceLink& device, const DevicePart& part, std::uint16_t address,
                    std::uint8_t value) {
    BlockByte byte;
    byte.read = sentBytes(readCodeFrame(part, address), 1);
    byte.expected = value;
    if (writeChangesNothing(part, value)) return byte;
    byte.write = sentBytes(writeCodeFrame(part, address, value), 0);
    byte.waitAfterWriteNs = part.writeCycleUnits > 0.0f ? writeCycleNs(device, part) : 0;
    return byte;
}

// A part that times its writes has waited each out and takes the next frame at once, so its
// read-backs are polled after the whole run, as the frames do; another shows the end of a
// write only by the new data and is polled before the next write.
std::size_t writeBlockOfBytes(IspBlocks& blocks, const DeviceLink& device, const DevicePart& part,
                              std::uint16_t firstAddress, std::span<const std::uint8_t> values) {
    std::vector<BlockByte> bytes;
    bytes.reserve(values.size());
    for (std::size_t index = 0; index < values.size(); ++index)
        bytes.push_back(blockByte(device, part, static_cast<std::uint16_t>(firstAddress + index),
                                  values[index]));
    const WriteBlock block{.firstAddress = firstAddress,
                           .bytes = bytes,
                           .polling = part.writeCycleUnits > 0.0f ? BlockPolling::afterEveryByte
                                                                  : BlockPolling::beforeNextByte,
                           .verifyWindowNs = static_cast<std::uint64_t>(verifyWindowSeconds * 1e9)};
    return blocks.writeBlock(block);
}

void readBlockOfFrames(IspBlocks& blocks, std::uint16_t firstAddress,
                       std::span<const FrameBytes> frames, std::span<std::uint8_t> bytes) {
    blocks.readBlock({.firstAddress = firstAddress,
                      .frames = frames,
                      .answerBytesEach = bytes.size() / frames.size(),
                      .bytes = bytes});
}

}  // namespace

DeviceEntry enterProgrammingMode(const DeviceLink& device, const DevicePart& part) {
    if (!enableWithTries(device, part)) return {.outcome = EntryOutcome::noAnswer};
    return identifyDevice(device, part);
}

// Lock bits first: in modes 3 and 4 the signature reads as nothing the part would answer.
DeviceEntry identifyDevice(const DeviceLink& device, const DevicePart& part) {
    DeviceEntry entry;
    entry.lockMode = readLockMode(device, part).value_or(1);
    if (entry.lockMode >= 3) {
        entry.outcome = EntryOutcome::signatureHidden;
        return entry;
    }
    if (!part.signature) return entry;
    for (int index = 0; index < 3; ++index)
        entry.signature[index] = exchangeFrame(device, readSignatureFrame(part, index));
    if (entry.signature != *part.signature) entry.outcome = EntryOutcome::wrongSignature;
    return entry;
}

bool eraseAsked(const std::string& eraseAnswer) {
    return eraseAnswer == "J";
}

// A write sent while the part still erases is lost. The time-base wait alone would end early
// on a time base that came out too small, so a part that gives its longest erase time is also
// waited for on the clock.
void eraseDevice(const DeviceLink& device, const DevicePart& part) {
    sendFrame(device, chipEraseFrame(part), part.eraseWaitUnits);
    if (part.longestEraseSeconds <= 0.0f) return;
    ClockDeadline deadline(device.clock.clockSeconds(), part.longestEraseSeconds * eraseMargin);
    while (!deadline.passedBy(device.clock.clockSeconds())) {
    }
}

// The default part shows the end of its write by DATA polling (bit 7 of the data comes back
// inverted until then), so the read-back polls at once and absorbs the write time. A part
// without it obeys no frame during its write cycle, so that cycle is waited out first: 500 us
// against the datasheet's longest 421 us, on a time base that every start checks to 10 %, or
// with the target's crystal known, its own longest time and a twentieth.
VerifyOutcome writeVerifyByte(const DeviceLink& device, const DevicePart& part,
                              std::uint16_t address, std::uint8_t value) {
    if (IspBlocks* blocks = device.link.blocks())
        return writeBlockOfBytes(*blocks, device, part, address, std::span(&value, 1)) == 1
                   ? VerifyOutcome::verified
                   : VerifyOutcome::notVerified;
    if (writeChangesNothing(part, value))
        return readCodeByte(device, part, address) == value ? VerifyOutcome::verified
                                                            : VerifyOutcome::notVerified;
    sendFrame(device, writeCodeFrame(part, address, value), writeCycleUnits(device, part));
    return pollUntilEqual(device, part, address, value);
}

std::size_t writeVerifyBytes(const DeviceLink& device, const DevicePart& part,
                             std::uint16_t firstAddress, std::span<const std::uint8_t> values) {
    if (IspBlocks* blocks = device.link.blocks())
        return writeBlockOfBytes(*blocks, device, part, firstAddress, values);
    if (part.writeCycleUnits <= 0.0f) {
        for (std::size_t index = 0; index < values.size(); ++index)
            if (writeVerifyByte(device, part, static_cast<std::uint16_t>(firstAddress + index),
                                values[index]) != VerifyOutcome::verified)
                return index;
        return values.size();
    }
    // A value whose write changes nothing is only read, once (writeVerifyByte).
    std::vector<Frame> frames;
    std::vector<std::uint8_t> answers(values.size());
    std::vector<FrameExchange> exchanges;
    frames.reserve(2 * values.size());
    for (std::size_t index = 0; index < values.size(); ++index) {
        const auto address = static_cast<std::uint16_t>(firstAddress + index);
        frames.push_back(writeCodeFrame(part, address, values[index]));
        frames.push_back(readCodeFrame(part, address));
    }
    for (std::size_t index = 0; index < values.size(); ++index) {
        if (!writeChangesNothing(part, values[index]))
            exchanges.push_back(wholeFrame(frames[2 * index], writeCycleUnits(device, part)));
        exchanges.push_back(answeredFrame(frames[2 * index + 1], answers[index]));
    }
    device.link.exchange(exchanges);
    for (std::size_t index = 0; index < values.size(); ++index) {
        if (answers[index] == values[index]) continue;
        if (writeChangesNothing(part, values[index]) ||
            pollUntilEqual(device, part, static_cast<std::uint16_t>(firstAddress + index),
                           values[index]) != VerifyOutcome::verified)
            return index;
    }
    return values.size();
}

void readCodePage(const DeviceLink& device, const DevicePart& part, int page,
                  std::span<std::uint8_t, codePageSize> bytes) {
    const Frame sent = readCodePageFrame(part, page);
    if (IspBlocks* blocks = device.link.blocks()) {
        const FrameBytes frame = sentBytes(sent, 0);
        readBlockOfFrames(*blocks, static_cast<std::uint16_t>(page * codePageSize),
                          std::span(&frame, 1), bytes);
        return;
    }
    FrameExchange exchange{.sent = std::span(sent.bytes.data(), sent.length), .answer = bytes};
    device.link.exchange(std::span(&exchange, 1));
}

std::uint8_t readCodeByte(const DeviceLink& device, const DevicePart& part, std::uint16_t address) {
    return exchangeFrame(device, readCodeFrame(part, address));
}

void readCodeBytes(const DeviceLink& device, const DevicePart& part, std::uint16_t firstAddress,
                   std::span<std::uint8_t> bytes) {
    if (bytes.empty()) return;
    if (IspBlocks* blocks = device.link.blocks()) {
        std::vector<FrameBytes> frames;
        frames.reserve(bytes.size());
        for (std::size_t index = 0; index < bytes.size(); ++index)
            frames.push_back(sentBytes(
                readCodeFrame(part, static_cast<std::uint16_t>(firstAddress + index)), 1));
        readBlockOfFrames(*blocks, firstAddress, frames, bytes);
        return;
    }
    std::vector<Frame> frames;
    std::vector<FrameExchange> exchanges;
    frames.reserve(bytes.size());
    for (std::size_t index = 0; index < bytes.size(); ++index)
        frames.push_back(readCodeFrame(part, static_cast<std::uint16_t>(firstAddress + index)));
    for (std::size_t index = 0; index < bytes.size(); ++index)
        exchanges.push_back(answeredFrame(frames[index], bytes[index]));
    device.link.exchange(exchanges);
}

void writeLockBits(const DeviceLink& device, const DevicePart& part, int mode) {
    for (const Frame& frame : writeLockBitsFrames(part, mode))
        sendFrame(device, frame, lockBitsWriteUnits);
}

std::optional<int> readLockMode(const DeviceLink& device, const DevicePart& part) {
    if (!part.readLockBits) return std::nullopt;
    return lockModeOfAnswer(part, exchangeFrame(device, readLockBitsFrame(part)));
}

}  // namespace pelorin
