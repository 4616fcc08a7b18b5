#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/part_codes.h"

namespace pelorin {

// One command frame as the link sends it: three or four bytes, most significant bit first.
// Where a frame carries an answer, the device sends it in the last byte while the link clocks
// 0 bits.
struct Frame {
    std::array<std::uint8_t, 4> bytes{};
    int length = 0;

    bool operator==(const Frame&) const = default;
};

// Where a part's write and read frames put the code address.
enum class CodeAddressLayout {
    // Three bytes: address bits 12 to 8 in bits 7 to 3 of the command byte, then the low byte.
    inCommandByte,
    // Four bytes: the command, address bits 12 to 8, the low byte.
    ownBytes,
};

// The lock-bit protection modes: 1 is the erased state; 2 stops further programming, 3 also
// reading (verify), 4 also external execution. Only Chip Erase clears them again.
inline constexpr int lowestLockMode = 2;
inline constexpr int highestLockMode = 4;

// A device part that the program can program, as one row of the parts table.
struct DevicePart {
    std::string_view name;       // as PELORIN_DEVICE names it
    std::string_view shownName;  // on the screen
    int memorySize;              // bytes of code memory
    int imageCells;              // cells of the memory image, from address 0
    int frameLength;             // bytes in every frame

    std::array<std::uint8_t, 4> programmingEnable;
    std::optional<std::uint8_t> enableEcho;  // answered in Programming Enable's last byte
    std::array<std::uint8_t, 4> chipErase;
    CodeAddressLayout codeAddressLayout;
    std::uint8_t writeCode;  // the command bits of a write frame
    std::uint8_t readCode;   // the command bits of a read frame

    // After Chip Erase: a wait of this many time-base units (10 us each), and, where the part
    // says how long it may erase, until its longest erase time and a margin have passed on the
    // clock, however the time base came out.
    float eraseWaitUnits;
    float longestEraseSeconds;  // 0: the time-base wait alone
    // After a write frame, before its read-back: time-base units. 0: the read-back polls at
    // once, as the part answers with the old data until its write is done.
    float writeCycleUnits;
    // Whether a byte write erases the byte first, so that it can turn 0 bits into 1 bits. A
    // write that doesn't only clears bits: a 1 bit comes back only through Chip Erase.
    bool byteWriteErases;

    // The crystal the part takes (PELORIN_CRYSTAL), in Hz, and what it asks of the link there:
    // each SCK phase, high and low, at least sckPhaseClocks crystal periods (tCLCL), and a byte
    // write cycle of up to writeCycleClocks periods and writeCycleMicroseconds more (0 and 0
    // where the read-back polls).
    std::uint32_t lowestCrystalHz;
    std::uint32_t highestCrystalHz;
    int sckPhaseClocks;
    int writeCycleClocks;
    int writeCycleMicroseconds;
    // Read Program Memory in page mode: this command and the page's address bits 12 to 8, then
    // the page's 256 bytes come back, byte 0 first. Nothing for a part without it.
    std::optional<std::uint8_t> readCodePage;

    // Read Signature: the command, then address bits 12 to 8 and the low byte of each of the
    // signature's three bytes.
    std::optional<std::array<std::uint8_t, 3>> signature;
    std::uint8_t readSignature;
    // Read Lock Bits, and the answer's bit that holds lock bit 1 (lock bits 2 and 3 follow it);
    // a programmed lock bit answers 1.
    std::optional<std::uint8_t> readLockBits;
    int lockBit1AnswerBit;
    // Write Lock Bits: the frame's first two bytes for lock modes 2, 3 and 4.
    std::array<std::array<std::uint8_t, 2>, 3> writeLockBits;
    // Whether a mode can be set only after the modes below it, one frame each.
    bool lockModesInOrder;
    // The STK500 device code (AVR061's Set Device) that an Arduino running ArduinoISP is told;
    // from E0h on it drives RST active high. Nothing for a part it cannot program.
    std::optional<std::uint8_t> stk500DeviceCode;
};

// The parts, the default first.
const std::vector<DevicePart>& deviceParts();
const DevicePart& defaultDevicePart();
bool isDefaultPart(const DevicePart& part);
// The part of that name, or nothing.
const DevicePart* findDevicePart(std::string_view name);
// The part PELORIN_DEVICE names, the default for ""; another name raises Refusal, which lists
// the parts.
const DevicePart& devicePartNamed(const std::string& name);
// "at89s8252 (Standard), at89s52, at89s51", for help and refusal texts.
std::string devicePartNames();
// What a programmer that keeps parts of its own is told as it opens: the chosen part's codes;
// where it has none, or the part is to be found by its signature (named false), those of the
// first part in the table that has them, until the signature tells.
PartCodes partCodesFor(const DevicePart& chosen, bool named);
// The part whose signature these three bytes are, or nothing.
const DevicePart* partWithSignature(const std::array<std::uint8_t, 3>& signature);

// The frames of a part. Addresses are the image's, 0 to imageCells - 1.
Frame programmingEnableFrame(const DevicePart& part);
Frame chipEraseFrame(const DevicePart& part);
Frame writeCodeFrame(const DevicePart& part, std::uint16_t address, std::uint8_t value);
Frame readCodeFrame(const DevicePart& part, std::uint16_t address);
// The bytes a page read sends for the page holding the addresses page x 256 to page x 256 +
// 255; the page's bytes follow them. Only for a part with readCodePage.
inline constexpr int codePageSize = 256;
Frame readCodePageFrame(const DevicePart& part, int page);
// Signature byte 0, 1 or 2; only for a part with a signature.
Frame readSignatureFrame(const DevicePart& part, int index);
// Only for a part that can read its lock bits.
Frame readLockBitsFrame(const DevicePart& part);
// The frames that set lock mode 2, 3 or 4, in the order they are sent.
std::vector<Frame> writeLockBitsFrames(const DevicePart& part, int mode);
// The lock mode that a Read Lock Bits answer shows: 1 (none) to 4.
int lockModeOfAnswer(const DevicePart& part, std::uint8_t answer);

}  // namespace pelorin
