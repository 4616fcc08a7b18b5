#include "links/sim/at89s5x_device.h"

namespace pelorin {
namespace {

constexpr std::uint8_t commandPrefix = 0xAC;
constexpr std::uint8_t programmingEnable = 0x53;
constexpr std::uint8_t enableEcho = 0x69;
constexpr std::uint8_t writeProgramMemory = 0x40;
constexpr std::uint8_t readProgramMemory = 0x20;
constexpr std::uint8_t readLockBits = 0x24;
constexpr std::uint8_t readSignature = 0x28;
constexpr std::uint8_t readProgramPage = 0x30;
constexpr int pageHeaderBytes = 2;  // the command and address bits 12 to 8

// Byte 2 of the prefixed commands: 100x xxxx is Chip Erase, 1110 00 B1 B2 Write Lock Bits.
constexpr std::uint8_t chipEraseMask = 0xE0;
constexpr std::uint8_t chipErase = 0x80;
constexpr std::uint8_t writeLockBitsMask = 0xFC;
constexpr std::uint8_t writeLockBits = 0xE0;

// tERASE; tSWC = 64 tCLCL + 400 us; SCK high and low at least 8 tCLCL each (tSHSL, tSLSH).
constexpr std::uint64_t eraseTimeNs = 500'000'000;
constexpr std::uint32_t usualCrystalHz = 12'000'000;
constexpr std::uint64_t clocksNs = 1'000'000'000;

// 667 ns at 12 MHz, rounded up: a phase of 666 ns is too short.
std::uint64_t sckMinimumNs(std::uint32_t crystalHz) {
    return (8 * clocksNs + crystalHz - 1) / crystalHz;
}

// 405 333 ns at 12 MHz.
std::uint64_t writeCycleNs(std::uint32_t crystalHz) {
    return 64 * clocksNs / crystalHz + 400'000;
}

constexpr std::uint8_t erasingAnswer = 0x00;
constexpr std::uint8_t hiddenAnswer = 0xFF;  // MISO stays high

// Read Lock Bits answers xxx LB3 LB2 LB1 xx.
constexpr int lockBit1AnswerBit = 2;

int addressMaskOf(SimulatedPart part) {
    return memorySizeOf(part) - 1;
}

}  // namespace

At89s5xDevice::At89s5xDevice(const DeviceSettings& settings, const FlashMemory& memory,
                             const LockBits& lockBits)
    : settings_(settings),
      writeTimeNs_(writeCycleNs(settings.crystalHz.value_or(usualCrystalHz))),
      addressMask_(addressMaskOf(settings.part)),
      signatureOfPart_(settings.part == SimulatedPart::at89s51 ? 0x51 : 0x52),
      memory_(memory),
      shifter_(
          settings.sckMinimumNs.value_or(sckMinimumNs(settings.crystalHz.value_or(usualCrystalHz))),
          4),
      lockBits_(lockBitsAtStart(settings, lockBits)) {
    // A part with less memory has no cells above it.
    for (int address = addressMask_ + 1; address < flashSize; ++address) memory_[address] = 0xFF;
}

void At89s5xDevice::driveLines(IspLines lines, std::uint64_t nowNs) {
    if (settings_.fault == DeviceFault::absent) return;
    switch (shifter_.driveLines(lines, nowNs)) {
        case SerialShifter::Event::sessionEnded: programmingEnabled_ = false; break;
        case SerialShifter::Event::byteReceived:
            if (shifter_.bytesReceived() == pageHeaderBytes &&
                shifter_.frame()[0] == readProgramPage)
                shifter_.answerLong(pageAnswer(shifter_.frame(), nowNs));
            break;
        case SerialShifter::Event::answerDue:
            shifter_.answer(answer(shifter_.frame(), nowNs));
            break;
        case SerialShifter::Event::frameReceived: obey(shifter_.frame(), nowNs); break;
        case SerialShifter::Event::none: break;
    }
}

bool At89s5xDevice::misoHigh(std::uint64_t) {
    return shifter_.misoHigh();
}

int At89s5xDevice::codeAddress(const SerialShifter::Frame& frame) const {
    return (frame[1] << 8 | frame[2]) & addressMask_;
}

std::uint8_t At89s5xDevice::answer(const SerialShifter::Frame& frame, std::uint64_t nowNs) const {
    if (frame[0] == commandPrefix && frame[1] == programmingEnable) return enableEcho;
    if (!programmingEnabled_) return hiddenAnswer;
    if (busy(nowNs)) return erasing_ ? erasingAnswer : hiddenAnswer;
    switch (frame[0]) {
        case readProgramMemory: return lockBit(2) ? hiddenAnswer : memory_[codeAddress(frame)];
        case readLockBits:
            return static_cast<std::uint8_t>((lockBit(1) ? 1 : 0) << lockBit1AnswerBit |
                                             (lockBit(2) ? 1 : 0) << (lockBit1AnswerBit + 1) |
                                             (lockBit(3) ? 1 : 0) << (lockBit1AnswerBit + 2));
        case readSignature: {
            if (lockBit(2)) return hiddenAnswer;
            const int address = (frame[1] & 0x1F) << 8 | (frame[2] & 0x80);
            if (address == 0x000) return 0x1E;
            if (address == 0x100) return signatureOfPart_;
            if (address == 0x200) return 0x06;
            return hiddenAnswer;
        }
        default: return hiddenAnswer;
    }
}

std::array<std::uint8_t, 256> At89s5xDevice::pageAnswer(const SerialShifter::Frame& frame,
                                                        std::uint64_t nowNs) const {
    std::array<std::uint8_t, 256> bytes{};
    SerialShifter::Frame byteRead{readProgramMemory, frame[1], 0, 0};
    for (std::size_t low = 0; low < bytes.size(); ++low) {
        byteRead[2] = static_cast<std::uint8_t>(low);
        bytes[low] = answer(byteRead, nowNs);
    }
    return bytes;
}

void At89s5xDevice::obey(const SerialShifter::Frame& frame, std::uint64_t nowNs) {
    if (frame[0] == commandPrefix && frame[1] == programmingEnable) {
        programmingEnabled_ = true;
        return;
    }
    if (!programmingEnabled_ || busy(nowNs)) return;
    if (frame[0] == commandPrefix && (frame[1] & chipEraseMask) == chipErase) {
        memory_.fill(0xFF);
        lockBits_ = {};
        erasing_ = true;
        busyEndsNs_ = nowNs + eraseTimeNs;
    } else if (frame[0] == commandPrefix && (frame[1] & writeLockBitsMask) == writeLockBits) {
        writeLockBit(frame[1] & 0x03);
    } else if (frame[0] == writeProgramMemory && !lockBit(1)) {
        const int address = codeAddress(frame);
        // Programming a flash cell only clears bits. Unlike the AT89S8252 these parts have no
        // erase built into the serial write: a byte that is not blank needs a Chip Erase first
        // (datasheet 1919D, "Programming the Flash - Serial Mode"), else it keeps its 0 bits.
        if (!settings_.keepsCell(address)) memory_[address] &= frame[3];
        erasing_ = false;
        busyEndsNs_ = nowNs + settings_.byteWriteNs(writeTimeNs_);
    }
}

// Each mode needs the one below it first.
void At89s5xDevice::writeLockBit(int number) {
    if (number == 0) return;
    if (number == 1 || lockBit(number - 1)) lockBits_[number - 1] = true;
}

}  // namespace pelorin
