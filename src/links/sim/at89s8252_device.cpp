#include "links/sim/at89s8252_device.h"

namespace pelorin {
namespace {

constexpr std::uint8_t commandPrefix = 0xAC;
constexpr std::uint8_t programmingEnable = 0x53;
constexpr std::uint8_t commandBits = 0x07;
constexpr std::uint8_t chipErase = 0x04;
constexpr std::uint8_t writeLockBits = 0x07;
constexpr std::uint8_t writeCode = 0x02;
constexpr std::uint8_t readCode = 0x01;

constexpr std::uint64_t eraseTimeNs = 16'000'000;
// A byte write takes about 2 ms, timed by the part itself. The shift clock must stay below
// 1/40 of the crystal frequency: each SCK phase at least 20 crystal periods. Without a crystal
// of its own the board's part asks about 2 microseconds per phase, a little more than a 12 MHz
// crystal would.
constexpr std::uint64_t writeTimeNs = 2'000'000;
constexpr std::uint64_t usualSckMinimumNs = 2000;

std::uint64_t sckMinimumNs(const DeviceSettings& settings) {
    if (settings.sckMinimumNs) return *settings.sckMinimumNs;
    if (!settings.crystalHz) return usualSckMinimumNs;
    return (20'000'000'000 + *settings.crystalHz - 1) / *settings.crystalHz;
}

// Lock bit 2 hides the code: reads answer FF, as if MISO stayed high.
constexpr std::uint8_t lockedAnswer = 0xFF;
constexpr std::uint8_t erasingAnswer = 0x00;
constexpr std::uint8_t dataPollingBit = 0x80;

// Bits 12 to 8 of the address stand in bits 7 to 3 of the first byte.
int codeAddress(const SerialShifter::Frame& frame) {
    return (frame[0] >> 3) << 8 | frame[1];
}

// AC ends in 100, so no address makes it a code command.
bool isCodeCommand(std::uint8_t first, std::uint8_t command) {
    return (first & commandBits) == command;
}

}  // namespace

At89s8252Device::At89s8252Device(const DeviceSettings& settings, const FlashMemory& memory,
                                 const LockBits& lockBits)
    : settings_(settings),
      memory_(memory),
      shifter_(sckMinimumNs(settings), 3),
      lockBits_(lockBitsAtStart(settings, lockBits)) {}

void At89s8252Device::driveLines(IspLines lines, std::uint64_t nowNs) {
    if (settings_.fault == DeviceFault::absent) return;
    switch (shifter_.driveLines(lines, nowNs)) {
        case SerialShifter::Event::sessionEnded: programmingEnabled_ = false; break;
        case SerialShifter::Event::answerDue:
            if (programmingEnabled_ && isCodeCommand(shifter_.frame()[0], readCode))
                shifter_.answer(readAnswer(shifter_.frame(), nowNs));
            break;
        case SerialShifter::Event::frameReceived: obey(shifter_.frame(), nowNs); break;
        case SerialShifter::Event::byteReceived:
        case SerialShifter::Event::none: break;
    }
}

bool At89s8252Device::misoHigh(std::uint64_t) {
    return shifter_.misoHigh();
}

std::uint8_t At89s8252Device::readAnswer(const SerialShifter::Frame& frame,
                                         std::uint64_t nowNs) const {
    if (erasing(nowNs)) return erasingAnswer;
    if (lockBit(2)) return lockedAnswer;
    const int address = codeAddress(frame);
    // Data polling: until the write is done, the written byte comes back with bit 7 inverted.
    if (writing(nowNs) && address == writeAddress_) return writeData_ ^ dataPollingBit;
    return memory_[address];
}

void At89s8252Device::obey(const SerialShifter::Frame& frame, std::uint64_t nowNs) {
    if (!programmingEnabled_) {
        programmingEnabled_ = frame[0] == commandPrefix && frame[1] == programmingEnable;
        return;
    }
    if (erasing(nowNs)) return;
    if (frame[0] == commandPrefix)
        obeyPrefixed(frame[1], nowNs);
    else if (isCodeCommand(frame[0], writeCode))
        writeCodeByte(codeAddress(frame), frame[2], nowNs);
}

void At89s8252Device::obeyPrefixed(std::uint8_t second, std::uint64_t nowNs) {
    if ((second & commandBits) == chipErase) {
        memory_.fill(0xFF);
        lockBits_ = {};
        eraseEndsNs_ = nowNs + eraseTimeNs;
    } else if ((second & commandBits) == writeLockBits) {
        // Bits 7, 6 and 5 stand for lock bits 1, 2 and 3; a 0 programs the lock bit, and only
        // Chip Erase clears it again.
        for (int number = 1; number <= 3; ++number)
            if ((second >> (8 - number) & 1) == 0) lockBits_[number - 1] = true;
    }
}

// The write erases the byte itself, so the cell becomes exactly the data.
void At89s8252Device::writeCodeByte(int address, std::uint8_t data, std::uint64_t nowNs) {
    if (lockBit(1) || writing(nowNs)) return;
    writeAddress_ = address;
    writeData_ = data;
    writeEndsNs_ = nowNs + settings_.byteWriteNs(writeTimeNs);
    if (!settings_.keepsCell(address)) memory_[address] = data;
}

}  // namespace pelorin
