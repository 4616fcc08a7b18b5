; Port-1 LED blinker for an AT89S8252 board, for the as31 assembler: all eight LEDs on port 1
; blink together, about 2.5 times a second with a 12 MHz crystal.

        .org    0x0000                  ; the reset vector
        ljmp    start

        .org    0x0030                  ; past the interrupt vectors
start:  mov     sp, #0x5f
        mov     p1, #0xff               ; all LEDs dark (an LED lights when its line is low)
blink:  xrl     p1, #0xff
        acall   wait
        sjmp    blink

; About 0.2 s: 200 x 250 passes of two machine cycles of 1 us each.
wait:   mov     r6, #200
outer:  mov     r7, #250
inner:  djnz    r7, inner
        djnz    r6, outer
        ret
