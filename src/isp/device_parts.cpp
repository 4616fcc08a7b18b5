#include "isp/device_parts.h"

#include <algorithm>

#include "errors/refusal.h"
#include "platform/port_refusal.h"

namespace pelorin {
namespace {

// AT89S8252 (Atmel 0401G, "Serial Programming Instruction Set", 3-byte protocol):
//   Programming Enable  1010 1100  0101 0011  xxxx xxxx
//   Chip Erase          1010 1100  xxxx x100  xxxx xxxx
//   Read Code Memory    aaaa a001  low addr   data out
//   Write Code Memory   aaaa a010  low addr   data in   (DATA polling shows the end of a write;
//                                                       the write erases the byte first)
//   Write Lock Bits     1010 1100  LB1 LB2 LB3 x x111  xxxx xxxx  (a 0 programs the lock bit)
// It has no Read Signature and no Read Lock Bits in serial mode.
//
// AT89S51 and AT89S52 (Atmel 2487D and 1919D, "Serial Programming Instruction Set", 4 bytes):
//   Programming Enable  1010 1100  0101 0011  xxxx xxxx  xxxx xxxx, answering 0110 1001
//   Chip Erase          1010 1100  100x xxxx  xxxx xxxx  xxxx xxxx
//   Read Program Memory 0010 0000  xxx A12..A8  A7..A0  data out   (S51: A11..A8)
//   Write Program Memory 0100 0000 xxx A12..A8  A7..A0  data in
//   Write Lock Bits     1010 1100  1110 00 B1 B2  xxxx xxxx  xxxx xxxx
//   Read Lock Bits      0010 0100  xxxx xxxx  xxxx xxxx  xxx LB3 LB2 LB1 xx
//   Read Signature      0010 1000  xxx A12..A8  A7 xxx xxxx  signature byte
//   Read Program Memory 0011 0000  xxx A12..A8, then bytes 0 to 255 of the page out
//   (page mode)
// B1 B2 = 01, 10, 11 set modes 2, 3, 4, each only after the one below it. The signature
// stands at 000h, 100h and 200h: 1Eh, 51h or 52h, 06h; it is not readable in modes 3 and 4.
// Chip Erase lasts up to 500 ms (tERASE). A byte write lasts up to 64 tCLCL + 400 us (tSWC),
// 421 us with the slowest crystal of 3 MHz; the serial interface has no data polling, so the
// write frame is followed by 500 us before its byte is read back. A write only clears bits: a
// byte that is not blank needs Chip Erase first ("Programming the Flash - Serial Mode").
// Their crystal may be 3 to 33 MHz; SCK high and low each last at least 8 tCLCL (tSHSL, tSLSH:
// SCK no faster than fosc / 16). The AT89S8252 runs on up to 24 MHz, and its SCK must stay
// below fosc / 40: 20 tCLCL for each of its phases.

// The ArduinoISP sketch knows them by the STK500 device codes E0h (AT89S51) and E1h (AT89S52),
// from which on it drives RST active high.
//
// The AT89S51 and AT89S52 differ only in their memory, the middle signature byte and their
// device code.
DevicePart at89s5xPart(std::string_view name, std::string_view shownName, int memorySize,
                       std::uint8_t signatureMiddle, std::uint8_t stk500DeviceCode) {
    return {
        .name = name,
        .shownName = shownName,
        .memorySize = memorySize,
        .imageCells = memorySize,
        .frameLength = 4,
        .programmingEnable = {0xAC, 0x53, 0x00, 0x00},
        .enableEcho = 0x69,
        .chipErase = {0xAC, 0x80, 0x00, 0x00},
        .codeAddressLayout = CodeAddressLayout::ownBytes,
        .writeCode = 0x40,
        .readCode = 0x20,
        .eraseWaitUnits = 0.0f,
        .longestEraseSeconds = 0.5f,
        .writeCycleUnits = 50.0f,
        .byteWriteErases = false,
        .lowestCrystalHz = 3'000'000,
        .highestCrystalHz = 33'000'000,
        .sckPhaseClocks = 8,
        .writeCycleClocks = 64,
        .writeCycleMicroseconds = 400,
        .readCodePage = 0x30,
        .signature = std::array<std::uint8_t, 3>{0x1E, signatureMiddle, 0x06},
        .readSignature = 0x28,
        .readLockBits = 0x24,
        .lockBit1AnswerBit = 2,
        .writeLockBits = {{{0xAC, 0xE1}, {0xAC, 0xE2}, {0xAC, 0xE3}}},
        .lockModesInOrder = true,
        .stk500DeviceCode = stk500DeviceCode,
    };
}

const std::vector<DevicePart> parts{
    {
        .name = "at89s8252",
        .shownName = "AT89S8252",
        .memorySize = 8192,
        // Kept on purpose for the HEX files made for it: the image reaches 9 cells past the
        // memory (8201, up to 2008h); the command byte of their frames goes out as eight 0
        // bits (codeFrame).
        .imageCells = 8201,
        .frameLength = 3,
        .programmingEnable = {0xAC, 0x53, 0x00},
        .enableEcho = std::nullopt,
        .chipErase = {0xAC, 0x04, 0x00},
        .codeAddressLayout = CodeAddressLayout::inCommandByte,
        .writeCode = 0x02,
        .readCode = 0x01,
        .eraseWaitUnits = 50000.0f,
        .longestEraseSeconds = 0.0f,
        .writeCycleUnits = 0.0f,
        .byteWriteErases = true,
        // Fully static: any crystal above 0 Hz.
        .lowestCrystalHz = 1,
        .highestCrystalHz = 24'000'000,
        .sckPhaseClocks = 20,
        .writeCycleClocks = 0,
        .writeCycleMicroseconds = 0,
        .readCodePage = std::nullopt,
        .signature = std::nullopt,
        .readSignature = 0,
        .readLockBits = std::nullopt,
        .lockBit1AnswerBit = 0,
        .writeLockBits = {{{0xAC, 0x7F}, {0xAC, 0x3F}, {0xAC, 0x1F}}},
        .lockModesInOrder = false,
        .stk500DeviceCode = std::nullopt,
    },
    at89s5xPart("at89s52", "AT89S52", 8192, 0x52, 0xE1),
    at89s5xPart("at89s51", "AT89S51", 4096, 0x51, 0xE0),
};

// Signature byte n stands at address n x 100h.
constexpr std::uint8_t signatureAddressHigh[3] = {0x00, 0x01, 0x02};

Frame frameOf(const DevicePart& part, std::initializer_list<std::uint8_t> bytes) {
    Frame frame;
    frame.length = part.frameLength;
    std::copy(bytes.begin(), bytes.end(), frame.bytes.begin());
    return frame;
}

Frame fixedFrame(const DevicePart& part, const std::array<std::uint8_t, 4>& bytes) {
    return frameOf(part, {bytes[0], bytes[1], bytes[2], bytes[3]});
}

// The command byte holds address bits 12 to 8 in its bits 7 to 3. The default part's cells
// past its memory (8192 to 8200) have a 14th address bit that the byte cannot hold: their
// command byte goes out as eight 0 bits, as it always has, a frame the part ignores.
std::uint8_t commandByteWithAddress(std::uint8_t command, int high) {
    const int value = high * 8 + command;
    return value < 256 ? static_cast<std::uint8_t>(value) : 0;
}

Frame codeFrame(const DevicePart& part, std::uint8_t command, std::uint16_t address,
                std::uint8_t value) {
    const int high = address / 256;
    const auto low = static_cast<std::uint8_t>(address % 256);
    if (part.codeAddressLayout == CodeAddressLayout::inCommandByte)
        return frameOf(part, {commandByteWithAddress(command, high), low, value});
    return frameOf(part, {command, static_cast<std::uint8_t>(high), low, value});
}

}  // namespace

const std::vector<DevicePart>& deviceParts() {
    return parts;
}

const DevicePart& defaultDevicePart() {
    return parts.front();
}

bool isDefaultPart(const DevicePart& part) {
    return &part == &parts.front();
}

const DevicePart* findDevicePart(std::string_view name) {
    for (const DevicePart& part : parts)
        if (part.name == name) return &part;
    return nullptr;
}

const DevicePart& devicePartNamed(const std::string& name) {
    if (name.empty()) return defaultDevicePart();
    if (const DevicePart* part = findDevicePart(name)) return *part;
    // In the words of the port's refusal, as both settings are chosen alike.
    throw Refusal({"PELORIN_DEVICE=" + shownText(name) + " ist unbekannt.",
                   "M\x94gliche Werte: " + devicePartNames() + "."});
}

std::string devicePartNames() {
    std::string names;
    for (const DevicePart& part : parts)
        names += (names.empty() ? "" : ", ") + std::string(part.name) +
                 (isDefaultPart(part) ? " (Standard)" : "");
    return names;
}

PartCodes partCodesFor(const DevicePart& chosen, bool named) {
    const DevicePart* told = &chosen;
    if (!named || !chosen.stk500DeviceCode)
        told = &*std::find_if(parts.begin(), parts.end(),
                              [](const DevicePart& part) { return part.stk500DeviceCode; });
    return {.stk500DeviceCode = *told->stk500DeviceCode,
            .flashBytes = static_cast<std::uint32_t>(told->memorySize)};
}

const DevicePart* partWithSignature(const std::array<std::uint8_t, 3>& signature) {
    for (const DevicePart& part : parts)
        if (part.signature == signature) return &part;
    return nullptr;
}

Frame programmingEnableFrame(const DevicePart& part) {
    return fixedFrame(part, part.programmingEnable);
}

Frame chipEraseFrame(const DevicePart& part) {
    return fixedFrame(part, part.chipErase);
}

Frame writeCodeFrame(const DevicePart& part, std::uint16_t address, std::uint8_t value) {
    return codeFrame(part, part.writeCode, address, value);
}

Frame readCodeFrame(const DevicePart& part, std::uint16_t address) {
    return codeFrame(part, part.readCode, address, 0);
}

Frame readCodePageFrame(const DevicePart& part, int page) {
    Frame frame;
    frame.length = 2;
    frame.bytes = {*part.readCodePage, static_cast<std::uint8_t>(page), 0, 0};
    return frame;
}

Frame readSignatureFrame(const DevicePart& part, int index) {
    return frameOf(part, {part.readSignature, signatureAddressHigh[index], 0x00, 0x00});
}

Frame readLockBitsFrame(const DevicePart& part) {
    return frameOf(part, {*part.readLockBits, 0x00, 0x00, 0x00});
}

std::vector<Frame> writeLockBitsFrames(const DevicePart& part, int mode) {
    std::vector<Frame> frames;
    const int first = part.lockModesInOrder ? lowestLockMode : mode;
    for (int step = first; step <= mode; ++step) {
        const auto& bytes = part.writeLockBits[step - lowestLockMode];
        frames.push_back(frameOf(part, {bytes[0], bytes[1], 0x00, 0x00}));
    }
    return frames;
}

int lockModeOfAnswer(const DevicePart& part, std::uint8_t answer) {
    int mode = 1;
    for (int lockBit = 1; lockBit <= 3; ++lockBit)
        if ((answer >> (part.lockBit1AnswerBit + lockBit - 1) & 1) != 0) mode = lockBit + 1;
    return mode;
}

}  // namespace pelorin
