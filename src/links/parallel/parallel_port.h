#pragma once

#include <cstdint>

namespace pelorin {

// A PC parallel port's registers on 16-bit I/O addresses (data at the base address, status at
// base + 1, control at base + 2) and the BIOS data area that records the ports' base
// addresses: what the ppdev and the direct backend reach in their own ways.
class ParallelPort {
public:
    virtual ~ParallelPort() = default;

    // One byte of the BIOS data area; 0x408/0x409 hold LPT1's base word, 0x40A/0x40B LPT2's.
    virtual std::uint8_t readBiosByte(std::uint32_t physicalAddress) = 0;

    // Makes the port usable before the first register access; a port that can't be used raises
    // a Refusal (errors/refusal.h) built by portRefusal. Nothing is written to any register here.
    virtual void claim(int lptNumber, std::uint16_t baseAddress) = 0;

    virtual void writeByte(std::uint16_t address, std::uint8_t value) = 0;
    virtual std::uint8_t readByte(std::uint16_t address) = 0;
};

}  // namespace pelorin
