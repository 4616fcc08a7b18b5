/* Port-1 running light for an AT89S8252 board: the eight LEDs on port 1 light one after another,
 * about five steps a second with a 12 MHz crystal. */
#include <8051.h>

/* Roughly 0.2 s: each pass of the inner loop takes about eight machine cycles of 1 us. */
static void waitAFifthOfASecond(void) {
    volatile unsigned int passes;
    for (passes = 0; passes < 25000; ++passes) {
    }
}

void main(void) {
    unsigned char lit = 0x01;
    for (;;) {
        P1 = (unsigned char)~lit; /* an LED lights when its port line is low */
        waitAFifthOfASecond();
        lit = (unsigned char)((lit << 1) | (lit >> 7));
    }
}
