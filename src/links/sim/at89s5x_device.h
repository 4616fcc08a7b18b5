#pragma once

#include <array>
#include <cstdint>

#include "links/sim/device_settings.h"
#include "links/sim/serial_shifter.h"
#include "links/sim/target_device.h"

namespace pelorin {

// The serial programming interface of the AT89S52 (8 KB) and AT89S51 (4 KB), modelled on their
// datasheets (Atmel 1919D and 2487D, "Serial Programming Instruction Set" and "Serial
// Programming Characteristics"). Frames are four bytes; until Programming Enable after a rising
// RST it obeys nothing else. Byte 1 / byte 2 / byte 3 / byte 4:
//   AC, 53, xx, answer 69    Programming Enable, answered whenever it is received
//   AC, 100x xxxx, xx, xx    Chip Erase: every cell FF, lock bits cleared; 500 ms (tERASE)
//   40, xxx a12-a8, low, data  Write Program Memory, self-timed; clears bits, sets none
//   20, xxx a12-a8, low, answer  Read Program Memory
//   30, xxx a12-a8, then 256 answers  Read Program Memory in page mode: bytes 0 to 255 of the
//                               page, as many byte reads would answer them then
//   AC, 1110 00 B1 B2, xx, xx   Write Lock Bits: 01 lock bit 1, 10 lock bit 2, 11 lock bit 3,
//                               each only when the one below it is programmed
//   24, xx, xx, answer       Read Lock Bits: xxx LB3 LB2 LB1 xx, programmed = 1
//   28, xxx a12-a8, a7 xxx xxxx, answer  Read Signature: 1Eh at 000h, 51h or 52h at 100h,
//                               06h at 200h
// The S51 decodes address bits 11 to 0 only, so 1000h is 0000h again; the S52 bits 12 to 0.
// Lock bit 1 stops writes; lock bit 2 hides the code and the signature (they answer FF);
// lock bit 3 only stops external code. During Chip Erase every read answers 00 and no frame is
// obeyed. The serial interface has no data polling: during a byte write (64 tCLCL + 400 us,
// 405 us with a 12 MHz crystal) the part obeys no frame and MISO stays high, so a write sent
// then is lost and a read answers FF. SCK high and low must each last 8 tCLCL (0.67 us at
// 12 MHz); without a crystal of its own the board's part runs on 12 MHz.
class At89s5xDevice : public FlashTargetDevice {
public:
    At89s5xDevice(const DeviceSettings& settings, const FlashMemory& memory,
                  const LockBits& lockBits = {});

    void driveLines(IspLines lines, std::uint64_t nowNs) override;
    bool misoHigh(std::uint64_t nowNs) override;

    const FlashMemory& memory() const override { return memory_; }
    const LockBits& lockBits() const override { return lockBits_; }
    bool lockBit(int number) const { return lockBits_[number - 1]; }

private:
    std::uint8_t answer(const SerialShifter::Frame& frame, std::uint64_t nowNs) const;
    std::array<std::uint8_t, 256> pageAnswer(const SerialShifter::Frame& frame,
                                             std::uint64_t nowNs) const;
    void obey(const SerialShifter::Frame& frame, std::uint64_t nowNs);
    void writeLockBit(int number);
    int codeAddress(const SerialShifter::Frame& frame) const;
    bool busy(std::uint64_t nowNs) const { return nowNs < busyEndsNs_; }

    DeviceSettings settings_;
    std::uint64_t writeTimeNs_;
    int addressMask_;
    std::uint8_t signatureOfPart_;
    FlashMemory memory_;
    SerialShifter shifter_;
    bool programmingEnabled_ = false;
    LockBits lockBits_;
    bool erasing_ = false;
    std::uint64_t busyEndsNs_ = 0;
};

}  // namespace pelorin
