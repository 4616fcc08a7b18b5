/* The board's time: Timer1 counts the 16 MHz clock divided by 8, so a tick is 0.5 us, and its
 * overflows extend the count to 32 bits (35 minutes). */
#ifndef BOARD_CLOCK_H
#define BOARD_CLOCK_H

#include <stdint.h>

enum { ticksPerMicrosecond = 2 };

void clock_start(void);
uint32_t clock_ticks(void);
/* Returns once the clock has moved on by the given ticks from start. */
void clock_wait_until(uint32_t start, uint32_t ticks);
void clock_wait_us(uint32_t microseconds);
/* Whether more than ticks have passed since start. */
uint8_t clock_passed(uint32_t start, uint32_t ticks);

#endif
