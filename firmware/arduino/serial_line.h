/* The UART to the board's USB bridge: bytes come in by interrupt into a ring that holds the
 * requests the host sent ahead; answers go out as they are made, their check counted on the
 * way. */
#ifndef SERIAL_LINE_H
#define SERIAL_LINE_H

#include <stdint.h>

void line_start(void);

/* Bytes in the ring, and the byte at offset from its oldest. */
uint16_t line_available(void);
uint8_t line_peek(uint16_t offset);
/* The frames' CRC-8 of count bytes from offset. */
uint8_t line_check(uint16_t offset, uint16_t count);
/* Forgets the oldest count bytes. */
void line_drop(uint16_t count);
/* Whether the ring overflowed since the last call (the host sent more than it may). */
uint8_t line_overran(void);
/* A framing error since the last call (the host at the other rate) switches between the two
 * rates where maySwitch, so that the next frame is understood; else it is forgotten. */
void line_follow_rate(uint8_t maySwitch);

void answer_begin(uint16_t bodyLength);
void answer_byte(uint8_t byte);
void answer_end(void);

#endif
