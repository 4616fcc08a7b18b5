/* The target's lines on the pins ArduinoISP uses: 10 RST (PB2), 11 MOSI (PB3), 12 MISO (PB4),
 * 13 SCK (PB5). SCK comes from the hardware SPI's first divisor of 16 MHz whose phases are at
 * least as long as the one asked, or from a timed loop where that gives the shorter bit (slow
 * crystals, the AT89S8252's fosc / 40). */
#ifndef TARGET_LINES_H
#define TARGET_LINES_H

#include <stdint.h>

/* Chooses the SCK for phases of at least phaseNs; returns the mode (sckHardware, sckSoftware)
 * and stores the phase it gives. */
uint8_t lines_choose_sck(uint32_t phaseNs, uint32_t* givenNs);
void lines_set_reset_level(uint8_t activeHigh);

/* Drives every line: RST inactive, SCK and MOSI low, then RST active after a pulse; SCK stays
 * low for settleUs. */
void lines_enter_programming(uint32_t settleUs);
uint8_t lines_programming(void);
/* One byte out, most significant bit first, the byte shifted in back. */
uint8_t lines_shift(uint8_t out);
/* The bytes out, one after the other; the byte shifted in during the last comes back. */
uint8_t lines_shift_bytes(const uint8_t* bytes, uint8_t count);
/* Every line an input without pull-up: the target runs its own program. */
void lines_release(void);

#endif
