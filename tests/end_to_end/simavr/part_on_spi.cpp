#include "part_on_spi.h"

#include <avr_ioport.h>
#include <avr_spi.h>

#include <algorithm>

namespace pelorin::testing {
namespace {

// ATmega328P datasheet, "SPI - Serial Peripheral Interface": SPCR bit SPE turns the SPI on,
// bits SPR1:SPR0 choose fosc/4, /16, /64 or /128, SPSR bit SPI2X halves it. Data memory
// addresses of the registers.
constexpr int spcrAddress = 0x4C;
constexpr int spsrAddress = 0x4D;
constexpr int spdrAddress = 0x4E;
constexpr int spiEnableBit = 0x40;
constexpr int clockRateBits = 0x03;
constexpr int doubleSpeedBit = 0x01;
constexpr int dividers[] = {4, 16, 64, 128};
constexpr int bitsPerByte = 8;
// The Uno's SPI pins on port B.
constexpr int mosiPin = 3;
constexpr int misoPin = 4;
constexpr int sckPin = 5;

}  // namespace

PartOnSpi::PartOnSpi(avr_t* avr, TargetDevice& part, char resetPort, int resetPin)
    : avr_(avr),
      part_(part),
      spiInput_(avr_io_getirq(avr, AVR_IOCTL_SPI_GETIRQ(0), SPI_IRQ_INPUT)),
      misoPin_(avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ('B'), misoPin)) {
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_SPI_GETIRQ(0), SPI_IRQ_OUTPUT), byteSent,
                            this);
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ(resetPort), resetPin),
                            resetPinChanged, this);
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ('B'), sckPin),
                            clockPinChanged, this);
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ('B'), mosiPin),
                            dataPinChanged, this);
    // simavr's own handler of SPDR stays; this one runs it and then times the byte.
    auto& spdrWrite = avr->io[AVR_DATA_TO_IO(spdrAddress)].w;
    spiWrite_ = spdrWrite.c;
    spiWriteParam_ = spdrWrite.param;
    spdrWrite.c = spiDataWritten;
    spdrWrite.param = this;
}

std::uint64_t PartOnSpi::nanosecondsAt(avr_cycle_count_t cycle) const {
    return cycle * 1'000'000'000ULL / avr_->frequency;
}

bool PartOnSpi::spiOn() const {
    return (avr_->data[spcrAddress] & spiEnableBit) != 0;
}

int PartOnSpi::dividerSet() const {
    const int divider = dividers[avr_->data[spcrAddress] & clockRateBits];
    return avr_->data[spsrAddress] & doubleSpeedBit ? divider / 2 : divider;
}

void PartOnSpi::driveLines(bool sckHigh, bool mosiHigh, std::uint64_t nowNs) {
    part_.driveLines({.reset = resetHigh_, .sck = sckHigh, .mosi = mosiHigh}, nowNs);
}

void PartOnSpi::resetPinChanged(avr_irq_t*, std::uint32_t value, void* param) {
    auto& self = *static_cast<PartOnSpi*>(param);
    self.resetHigh_ = value != 0;
    // SCK rests low between bytes (SPI mode 0), and the pin change comes after the last byte.
    self.lastLineCycle_ = std::max(self.lastLineCycle_, self.avr_->cycle);
    self.driveLines(self.sckHigh_, self.mosiHigh_, self.nanosecondsAt(self.lastLineCycle_));
}

void PartOnSpi::clockPinChanged(avr_irq_t*, std::uint32_t value, void* param) {
    auto& self = *static_cast<PartOnSpi*>(param);
    if (self.spiOn()) return;
    self.sckHigh_ = value != 0;
    self.followPins();
}

void PartOnSpi::dataPinChanged(avr_irq_t*, std::uint32_t value, void* param) {
    auto& self = *static_cast<PartOnSpi*>(param);
    if (self.spiOn()) return;
    self.mosiHigh_ = value != 0;
    self.followPins();
}

// The pins as the firmware drives them now, and MISO as the model answers at once: the
// firmware's next read of PINB sees it.
void PartOnSpi::followPins() {
    lastLineCycle_ = std::max(lastLineCycle_, avr_->cycle);
    const std::uint64_t nowNs = nanosecondsAt(lastLineCycle_);
    driveLines(sckHigh_, mosiHigh_, nowNs);
    avr_raise_irq(misoPin_, part_.misoHigh(nowNs) ? 1 : 0);
}

// SPI mode 0, most significant bit first: MOSI is set half a clock before SCK rises, both sides
// sample on the rising edge, the part moves MISO on after the falling edge that ends the bit.
std::uint8_t PartOnSpi::shift(std::uint8_t sent, avr_cycle_count_t startCycle, int divider) {
    clockDivider_ = divider;
    std::uint8_t received = 0;
    for (int bit = 0; bit < bitsPerByte; ++bit) {
        const avr_cycle_count_t bitStart =
            startCycle + static_cast<avr_cycle_count_t>(bit * divider);
        mosiHigh_ = (sent << bit & 0x80) != 0;
        driveLines(false, mosiHigh_, nanosecondsAt(bitStart));
        const std::uint64_t riseNs = nanosecondsAt(bitStart + divider / 2);
        driveLines(true, mosiHigh_, riseNs);
        received = static_cast<std::uint8_t>(received << 1 | (part_.misoHigh(riseNs) ? 1 : 0));
    }
    lastLineCycle_ = startCycle + static_cast<avr_cycle_count_t>(bitsPerByte * divider);
    sckHigh_ = false;
    driveLines(false, mosiHigh_, nanosecondsAt(lastLineCycle_));
    return received;
}

// simavr 1.6 times every SPI byte as 100 us, whatever the clock (its SPDR handler registers a
// timer of 100 us that ends the transfer): that timer is moved to the end of the byte's 8 bits
// at the clock set, as the real peripheral ends it.
void PartOnSpi::spiDataWritten(avr_t* avr, avr_io_addr_t address, std::uint8_t value, void* param) {
    auto& self = *static_cast<PartOnSpi*>(param);
    self.spiWrite_(avr, address, value, self.spiWriteParam_);
    if (self.spiOn()) self.timeSpiByte(self.dividerSet());
}

void PartOnSpi::timeSpiByte(int divider) {
    for (avr_cycle_timer_slot_t* slot = avr_->cycle_timers.timer; slot; slot = slot->next) {
        if (slot->param != spiWriteParam_) continue;
        const avr_cycle_timer_t ending = slot->timer;
        avr_cycle_timer_cancel(avr_, ending, spiWriteParam_);
        avr_cycle_timer_register(avr_, static_cast<avr_cycle_count_t>(bitsPerByte * divider),
                                 ending, spiWriteParam_);
        return;
    }
}

// The transfer ends, SPIF set, once the bits went out at the firmware's clock; the byte
// shifted in is there before the firmware reads SPDR.
void PartOnSpi::byteSent(avr_irq_t*, std::uint32_t value, void* param) {
    auto& self = *static_cast<PartOnSpi*>(param);
    ++self.bytesSent_;
    const int divider = self.dividerSet();
    const avr_cycle_count_t span = static_cast<avr_cycle_count_t>(bitsPerByte * divider);
    const avr_cycle_count_t start =
        std::max(self.lastLineCycle_, self.avr_->cycle > span ? self.avr_->cycle - span : 0);
    avr_raise_irq(self.spiInput_, self.shift(static_cast<std::uint8_t>(value), start, divider));
}

}  // namespace pelorin::testing
