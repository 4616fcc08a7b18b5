#include "board_clock.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <util/atomic.h>

static volatile uint16_t overflows;

ISR(TIMER1_OVF_vect) {
    ++overflows;
}

void clock_start(void) {
    TCCR1A = 0;
    TCCR1B = _BV(CS11); /* clk / 8 */
    TIMSK1 = _BV(TOIE1);
}

/* An overflow that came after the interrupts were blocked is counted here: its flag is set
 * and the count read is small. */
uint32_t clock_ticks(void) {
    uint16_t high;
    uint16_t low;
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE) {
        high = overflows;
        low = TCNT1;
        if ((TIFR1 & _BV(TOV1)) && low < 0x8000) ++high;
    }
    return (uint32_t)high << 16 | low;
}

uint8_t clock_passed(uint32_t start, uint32_t ticks) {
    return clock_ticks() - start > ticks;
}

void clock_wait_until(uint32_t start, uint32_t ticks) {
    while (clock_ticks() - start < ticks) {
    }
}

void clock_wait_us(uint32_t microseconds) {
    clock_wait_until(clock_ticks(), microseconds * ticksPerMicrosecond);
}
