#pragma once

#include <array>
#include <cstdint>

#include "links/sim/device_settings.h"
#include "links/sim/serial_shifter.h"
#include "links/sim/target_device.h"

namespace pelorin {

// The serial programming interface of an 8 KB flash 8051-family device, modelled on the part's
// documented behaviour. Until Programming Enable (AC 53 xx) after a rising RST it obeys nothing
// else. Commands, byte 1 / byte 2 / byte 3:
//   AC, xxxx x100, xx        Chip Erase: every cell FF, lock bits cleared; about 16 ms
//   AC, 111x x111, xx        Write Lock Bits: a 0 in bit 7, 6, 5 sets lock bit 1, 2, 3
//   aaaa a010, low, data     Write Code Byte at address a:low, self-timed
//   aaaa a001, low, answer   Read Code Byte
// Any other frame is ignored; a first byte of 00 is no command. Lock bit 1 stops writes, lock
// bit 2 makes reads answer FF. During Chip Erase reads answer 00 and frames are ignored; during
// a write, a read of the address being written answers the data with bit 7 inverted.
class At89s8252Device : public FlashTargetDevice {
public:
    At89s8252Device(const DeviceSettings& settings, const FlashMemory& memory,
                    const LockBits& lockBits = {});

    void driveLines(IspLines lines, std::uint64_t nowNs) override;
    bool misoHigh(std::uint64_t nowNs) override;

    const FlashMemory& memory() const override { return memory_; }

    // Lock bit 1 stops writes, 2 makes reads answer FF, 3 does not touch the serial interface.
    bool lockBit(int number) const { return lockBits_[number - 1]; }
    const LockBits& lockBits() const override { return lockBits_; }

private:
    std::uint8_t readAnswer(const SerialShifter::Frame& frame, std::uint64_t nowNs) const;
    void obey(const SerialShifter::Frame& frame, std::uint64_t nowNs);
    void obeyPrefixed(std::uint8_t second, std::uint64_t nowNs);
    void writeCodeByte(int address, std::uint8_t data, std::uint64_t nowNs);
    bool erasing(std::uint64_t nowNs) const { return nowNs < eraseEndsNs_; }
    bool writing(std::uint64_t nowNs) const { return nowNs < writeEndsNs_; }

    DeviceSettings settings_;
    FlashMemory memory_;
    SerialShifter shifter_;
    bool programmingEnabled_ = false;
    LockBits lockBits_;
    std::uint64_t eraseEndsNs_ = 0;
    std::uint64_t writeEndsNs_ = 0;
    int writeAddress_ = 0;
    std::uint8_t writeData_ = 0;
};

}  // namespace pelorin
