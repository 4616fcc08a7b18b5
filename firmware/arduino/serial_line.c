#include "serial_line.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <util/atomic.h>
#include <util/crc16.h>

#include "firmware_protocol.h"

/* A power of two above requestWindow, so that the indexes wrap by a mask. */
#define RING_BYTES 1024u
#define RING_MASK (RING_BYTES - 1u)

/* With U2X the rate is 16 MHz / 8 / (UBRR + 1): 1000000 exactly at 1, 115200 at 16 (2.1 %
 * fast, within the 4.5 % that an 8N1 receiver takes). */
enum { fastUbrr = 1, fallbackUbrr = 16 };

static uint8_t ring[RING_BYTES];
static volatile uint16_t head;
static volatile uint16_t tail;
static volatile uint8_t overran;
static volatile uint8_t framingError;
static uint8_t answerCheck;
/* The CRC-8 of each byte value, so that a request's check costs a look-up a byte. */
static uint8_t checkTable[256];

static void fill_check_table(void) {
    for (uint16_t value = 0; value < 256; ++value)
        checkTable[value] = _crc8_ccitt_update(0, (uint8_t)value);
}

static uint8_t check_update(uint8_t check, uint8_t byte) {
    return checkTable[check ^ byte];
}

/* At 1000000 baud a byte comes every 160 cycles: the handler does no more than keep it. */
ISR(USART_RX_vect) {
    const uint8_t status = UCSR0A;
    const uint8_t byte = UDR0;
    if (status & _BV(FE0)) {
        framingError = 1;
        return;
    }
    const uint16_t next = (head + 1u) & RING_MASK;
    if (next == tail) {
        overran = 1;
        return;
    }
    ring[head] = byte;
    head = next;
}

static void set_rate(uint16_t ubrr) {
    UBRR0 = ubrr;
}

void line_start(void) {
    fill_check_table();
    UCSR0A = _BV(U2X0);
    set_rate(fastUbrr);
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00); /* 8N1 */
    UCSR0B = _BV(RXEN0) | _BV(TXEN0) | _BV(RXCIE0);
}

void line_follow_rate(uint8_t maySwitch) {
    if (!framingError) return;
    framingError = 0;
    if (maySwitch) set_rate(UBRR0 == fastUbrr ? fallbackUbrr : fastUbrr);
}

uint16_t line_available(void) {
    uint16_t count;
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE) {
        count = (head - tail) & RING_MASK;
    }
    return count;
}

uint8_t line_peek(uint16_t offset) {
    return ring[(tail + offset) & RING_MASK];
}

uint8_t line_check(uint16_t offset, uint16_t count) {
    uint8_t check = 0;
    for (uint16_t index = (tail + offset) & RING_MASK; count > 0; --count) {
        check = check_update(check, ring[index]);
        index = (index + 1u) & RING_MASK;
    }
    return check;
}

void line_drop(uint16_t count) {
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE) {
        tail = (tail + count) & RING_MASK;
    }
}

uint8_t line_overran(void) {
    uint8_t was;
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE) {
        was = overran;
        overran = 0;
    }
    return was;
}

static void send(uint8_t byte) {
    while (!(UCSR0A & _BV(UDRE0))) {
    }
    UDR0 = byte;
}

void answer_begin(uint16_t bodyLength) {
    send(answerStart);
    answerCheck = 0;
    answer_byte((uint8_t)bodyLength);
    answer_byte((uint8_t)(bodyLength >> 8));
}

void answer_byte(uint8_t byte) {
    answerCheck = check_update(answerCheck, byte);
    send(byte);
}

void answer_end(void) {
    send(answerCheck);
}
