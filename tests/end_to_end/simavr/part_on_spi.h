#pragma once

#include <sim_avr.h>
#include <sim_irq.h>

#include <cstdint>

#include "links/sim/target_device.h"

namespace pelorin::testing {

// Hangs one of the simulated board's device models on an emulated AVR's SPI peripheral and one
// port pin as the target's RST, as an Arduino Uno running ArduinoISP is wired to a target
// (pin 10 = PB2 to RST; 11, 12, 13 = MOSI, MISO, SCK). simavr hands over each byte the sketch
// writes to SPDR; this clocks its 8 bits into the model at the times the SPI clock the sketch
// set would, and gives the sketch the byte the model shifted back.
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

    std::uint64_t nanosecondsAt(avr_cycle_count_t cycle) const;
    int dividerSet() const;
    void driveLines(bool sckHigh, bool mosiHigh, std::uint64_t nowNs);
    std::uint8_t shift(std::uint8_t sent, avr_cycle_count_t startCycle, int divider);

    avr_t* avr_;
    TargetDevice& part_;
    avr_irq_t* spiInput_;
    bool resetHigh_ = false;
    bool mosiHigh_ = false;
    avr_cycle_count_t lastLineCycle_ = 0;
    int clockDivider_ = 0;
    std::uint64_t bytesSent_ = 0;
};

}  // namespace pelorin::testing
