#pragma once

#include <cstdint>

#include "platform/line_driver.h"

namespace pelorin {

// Where the lines of the device's serial programming interface meet the PC's parallel port:
// three outputs of the data register (base address) and one input of the status register
// (base + 1). The parallel-port driver reads this one description.
struct IspWiring {
    int mosiDataBit;    // serial data to the device
    int resetDataBit;   // RST, high while programming
    int sckDataBit;     // serial clock
    int misoStatusBit;  // serial data from the device
    bool misoInverted;  // the status register shows the line's level inverted

    constexpr std::uint8_t mosiMask() const { return bitMask(mosiDataBit); }
    constexpr std::uint8_t resetMask() const { return bitMask(resetDataBit); }
    constexpr std::uint8_t sckMask() const { return bitMask(sckDataBit); }
    constexpr std::uint8_t misoMask() const { return bitMask(misoStatusBit); }

    // The data register value that sets the lines; the other bits are 0.
    constexpr std::uint8_t dataRegister(IspLines lines) const {
        return static_cast<std::uint8_t>((lines.reset ? resetMask() : 0) |
                                         (lines.sck ? sckMask() : 0) |
                                         (lines.mosi ? mosiMask() : 0));
    }

    // The level of MISO in a value read from the status register.
    constexpr bool misoHigh(std::uint8_t status) const {
        return ((status & misoMask()) != 0) != misoInverted;
    }

    // The status register's MISO bit as the port shows the given level; the other bits are 0.
    constexpr std::uint8_t misoStatus(bool high) const {
        return high != misoInverted ? misoMask() : 0;
    }

private:
    static constexpr std::uint8_t bitMask(int bit) { return static_cast<std::uint8_t>(1 << bit); }
};

// The board on the port (DB-25 pins):
//   D0, pin 2     MOSI
//   D2, pin 4     RST
//   D3, pin 5     SCK
//   BUSY, pin 11  MISO, status bit 7
// BUSY is the one status input that the port hardware passes through an inverter (the PC's
// printer adapter did so that a set bit 7 means "printer not busy"; every compatible port keeps
// it, and ppdev hands the register over as the hardware shows it): a high MISO reads as 0.
inline constexpr IspWiring ispWiring{
    .mosiDataBit = 0, .resetDataBit = 2, .sckDataBit = 3, .misoStatusBit = 7, .misoInverted = true};

}  // namespace pelorin
