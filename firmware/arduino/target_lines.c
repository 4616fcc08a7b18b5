#include "target_lines.h"

#include <avr/io.h>
#include <util/delay_basic.h>

#include "board_clock.h"
#include "firmware_protocol.h"

#define RESET_PIN _BV(PB2)
#define MOSI_PIN _BV(PB3)
#define MISO_PIN _BV(PB4)
#define SCK_PIN _BV(PB5)

enum {
    cpuMegahertz = 16,
    /* _delay_loop_2 takes 4 cycles a pass. */
    cyclesPerLoop = 4,
    /* The cycles of a software phase besides its loop: loading the count, the sample or the
     * next bit, the port write. The high phase, the shorter, has 6 of them as avr-gcc 5.4
     * builds it at -Os; counted low, so no phase is shorter than asked. */
    softwareExtraCycles = 6,
    /* A whole bit of the loop: both phases' passes, 6 and 9 cycles besides them, and the
     * byte's own handling shared out to its bits, about 2 more. */
    softwareBitExtraCycles = 17,
    /* Each phase of the pulse that resets the target into programming mode. */
    resetPulseUs = 100,
};

static uint8_t softwareSpi;
static uint16_t phaseLoops;
static uint8_t resetActiveHigh = 1;
static uint8_t programming;

/* ATmega328P "SPI": SCK is fosc / 2 to fosc / 128, chosen by SPR1:SPR0 and SPI2X. */
struct Divisor {
    uint8_t divisor;
    uint8_t spcrRate;
    uint8_t doubleSpeed;
};
static const struct Divisor divisors[] = {
    {2, 0, 1}, {4, 0, 0}, {8, 1, 1}, {16, 1, 0}, {32, 2, 1}, {64, 2, 0}, {128, 3, 0},
};
static uint8_t spcrRate;
static uint8_t spsrDouble;

static uint32_t nanoseconds_of(uint32_t cycles) {
    return cycles * 1000u / cpuMegahertz;
}

uint8_t lines_choose_sck(uint32_t phaseNs, uint32_t* givenNs) {
    const uint32_t cycles = (phaseNs * cpuMegahertz + 999u) / 1000u;
    const uint32_t loops = cycles > softwareExtraCycles
                               ? (cycles - softwareExtraCycles + cyclesPerLoop - 1) / cyclesPerLoop
                               : 1;
    const uint32_t softwareBitCycles = 2 * loops * cyclesPerLoop + softwareBitExtraCycles;
    /* The hardware SPI's bit lasts its divisor, both phases alike. */
    for (uint8_t index = 0; index < sizeof divisors / sizeof divisors[0]; ++index) {
        const uint32_t hardwareCycles = divisors[index].divisor / 2u;
        if (hardwareCycles < cycles) continue;
        if (divisors[index].divisor > softwareBitCycles) break;
        softwareSpi = 0;
        spcrRate = divisors[index].spcrRate;
        spsrDouble = divisors[index].doubleSpeed;
        *givenNs = nanoseconds_of(hardwareCycles);
        return sckHardware;
    }
    softwareSpi = 1;
    phaseLoops = loops > 0xFFFFu ? 0xFFFFu : (uint16_t)loops;
    /* The high phase, the shorter of the two. */
    *givenNs = nanoseconds_of((uint32_t)phaseLoops * cyclesPerLoop + softwareExtraCycles);
    return sckSoftware;
}

void lines_set_reset_level(uint8_t activeHigh) {
    resetActiveHigh = activeHigh;
}

static void drive_reset(uint8_t active) {
    if (active == resetActiveHigh)
        PORTB |= RESET_PIN;
    else
        PORTB &= (uint8_t)~RESET_PIN;
}

/* The hardware SPI takes SCK and MOSI over while it is on; off, the port drives them. */
static void start_clock(void) {
    if (softwareSpi) {
        SPCR = 0;
        return;
    }
    SPCR = _BV(SPE) | _BV(MSTR) | spcrRate; /* mode 0, most significant bit first */
    SPSR = spsrDouble ? _BV(SPI2X) : 0;
}

void lines_enter_programming(uint32_t settleUs) {
    SPCR = 0;
    PORTB &= (uint8_t) ~(SCK_PIN | MOSI_PIN);
    drive_reset(0);
    DDRB |= RESET_PIN | SCK_PIN | MOSI_PIN;
    DDRB &= (uint8_t)~MISO_PIN;
    clock_wait_us(resetPulseUs);
    drive_reset(1);
    clock_wait_us(resetPulseUs);
    drive_reset(0);
    clock_wait_us(resetPulseUs);
    drive_reset(1);
    start_clock();
    clock_wait_us(settleUs);
    programming = 1;
}

uint8_t lines_programming(void) {
    return programming;
}

/* SPI mode 0 by hand: MOSI set in the low phase, sampled by the part on the rising edge; MISO
 * is read at the end of the high phase, the part having moved it on after the falling edge
 * before. */
static uint8_t shift_by_hand(uint8_t out) {
    uint8_t in = 0;
    for (uint8_t bit = 0; bit < 8; ++bit) {
        if (out & 0x80)
            PORTB |= MOSI_PIN;
        else
            PORTB &= (uint8_t)~MOSI_PIN;
        out <<= 1;
        _delay_loop_2(phaseLoops);
        PORTB |= SCK_PIN;
        _delay_loop_2(phaseLoops);
        in = (uint8_t)(in << 1);
        if (PINB & MISO_PIN) in |= 1;
        PORTB &= (uint8_t)~SCK_PIN;
    }
    return in;
}

uint8_t lines_shift(uint8_t out) {
    if (softwareSpi) return shift_by_hand(out);
    SPDR = out;
    while (!(SPSR & _BV(SPIF))) {
    }
    return SPDR;
}

/* The hardware SPI's next byte goes into SPDR as soon as the one before is in, so no handling
 * falls between two bytes. */
uint8_t lines_shift_bytes(const uint8_t* bytes, uint8_t count) {
    if (softwareSpi) {
        uint8_t in = 0;
        for (uint8_t index = 0; index < count; ++index) in = shift_by_hand(bytes[index]);
        return in;
    }
    SPDR = bytes[0];
    for (uint8_t index = 1; index < count; ++index) {
        const uint8_t next = bytes[index];
        while (!(SPSR & _BV(SPIF))) {
        }
        (void)SPDR;
        SPDR = next;
    }
    while (!(SPSR & _BV(SPIF))) {
    }
    return SPDR;
}

/* RST inactive first, so the target leaves programming mode on a clean edge, then every pin
 * an input without pull-up. */
void lines_release(void) {
    SPCR = 0;
    drive_reset(0);
    PORTB &= (uint8_t) ~(SCK_PIN | MOSI_PIN);
    DDRB &= (uint8_t) ~(RESET_PIN | SCK_PIN | MOSI_PIN | MISO_PIN);
    PORTB &= (uint8_t) ~(RESET_PIN | SCK_PIN | MOSI_PIN | MISO_PIN);
    programming = 0;
}
