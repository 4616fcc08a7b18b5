#pragma once

#include <sim_avr.h>
#include <sim_io.h>
#include <sim_irq.h>

#include <cstdint>

#include "links/sim/target_device.h"

namespace pelorin::testing {

// Hangs one of the simulated board's device models on an emulated AVR's SPI pins and one port
// pin as the target's RST, as an Arduino Uno running ArduinoISP is wired to a target (pin 10 =
// PB2 to RST; 11, 12, 13 = PB3, PB4, PB5 = MOSI, MISO, SCK). While the SPI peripheral is on,
// simavr hands over each byte the firmware writes to SPDR; this clocks its 8 bits into the
// model at the times the SPI clock the firmware set would, and gives it the byte the model
// shifted back. While it is off, the firmware drives SCK and MOSI itself (a software SPI):
// every change of the pins goes to the model as it happens, and MISO follows the model.
// The only file that knows how the model's lines are driven.
class PartOnSpi {
public:
    PartOnSpi(avr_t* avr, TargetDevice& part, char resetPort, int resetPin);
    PartOnSpi(const PartOnSpi&) = delete;
    PartOnSpi& operator=(const PartOnSpi&) = delete;

    // The SPI clock's divider of the CPU clock in the last byte sent (SPCR, SPSR).
    int clockDivider() const { return clockDivider_; }
    // Bytes sent over SPI so far.
    std::uint64_t bytesSent() const { return bytesSent_; }

private:
    static void byteSent(avr_irq_t* irq, std::uint32_t value, void* param);
    static void resetPinChanged(avr_irq_t* irq, std::uint32_t value, void* param);
    static void clockPinChanged(avr_irq_t* irq, std::uint32_t value, void* param);
    static void dataPinChanged(avr_irq_t* irq, std::uint32_t value, void* param);
    static void spiDataWritten(avr_t* avr, avr_io_addr_t address, std::uint8_t value, void* param);

    bool spiOn() const;
    void timeSpiByte(int divider);
    void followPins();

    std::uint64_t nanosecondsAt(avr_cycle_count_t cycle) const;
    int dividerSet() const;
    void driveLines(bool sckHigh, bool mosiHigh, std::uint64_t nowNs);
    std::uint8_t shift(std::uint8_t sent, avr_cycle_count_t startCycle, int divider);

    avr_t* avr_;
    TargetDevice& part_;
    avr_irq_t* spiInput_;
    avr_irq_t* misoPin_;
    avr_io_write_t spiWrite_;
    void* spiWriteParam_;
    bool resetHigh_ = false;
    bool sckHigh_ = false;
    bool mosiHigh_ = false;
    avr_cycle_count_t lastLineCycle_ = 0;
    int clockDivider_ = 0;
    std::uint64_t bytesSent_ = 0;
};

}  // namespace pelorin::testing
