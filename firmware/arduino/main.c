/* pelorin's programmer firmware for an Arduino Uno or Nano (ATmega328P, 16 MHz): the host's
 * requests over the USB serial port (src/links/arduino/firmware_protocol.h), the target's
 * serial programming interface on pins 10 to 13. */
#include <avr/interrupt.h>

#include "board_clock.h"
#include "requests.h"
#include "serial_line.h"
#include "target_lines.h"

/* Until the host names the crystal: the slowest hardware SCK, 4 us a phase, which suits the
 * AT89S51/52 on any crystal they take. */
enum { startPhaseNs = 4000 };

int main(void) {
    uint32_t givenNs;
    lines_release();
    lines_choose_sck(startPhaseNs, &givenNs);
    clock_start();
    line_start();
    sei();
    for (;;) requests_serve();
}
