#pragma once

#include <cstdint>

namespace pelorin {

// Port I/O on 16-bit addresses and the BIOS data area that records the ports' base addresses.
class ParallelPort {
public:
    virtual ~ParallelPort() = default;

    // One byte of the BIOS data area; 0x408/0x409 hold LPT1's base word, 0x40A/0x40B LPT2's.
    virtual std::uint8_t readBiosByte(std::uint32_t physicalAddress) = 0;

    // Makes the port usable before the first register access; a port that can't be used raises
    // a Refusal (errors/refusal.h) built by portRefusal.
    // Nothing is written to any register here.
    virtual void claim(int lptNumber, std::uint16_t baseAddress) = 0;

    virtual void writeByte(std::uint16_t address, std::uint8_t value) = 0;
    virtual std::uint8_t readByte(std::uint16_t address) = 0;

    // The device is released: what the backend keeps beyond the run (a trace, a simulated
    // device's memory) is written out. Called by the closing stage and once more at the end of
    // every run; only the first call writes. Raises std::runtime_error when that could not be
    // done whole, so the run does not end as if all were well.
    virtual void release() {}
};

// One byte of the BIOS data area of a PC with LPT1 at 0378h and LPT2 at 0278h, the ports' usual
// base addresses: for a backend that has no BIOS of its own to read. The words are
// little-endian from 0x408 on; every other byte reads 0.
constexpr std::uint8_t usualBiosByte(std::uint32_t physicalAddress) {
    constexpr std::uint32_t firstBiosByte = 0x408;
    constexpr std::uint8_t biosPortWords[] = {0x78, 0x03, 0x78, 0x02};
    const std::uint32_t index = physicalAddress - firstBiosByte;
    return index < sizeof biosPortWords ? biosPortWords[index] : 0;
}

}  // namespace pelorin
