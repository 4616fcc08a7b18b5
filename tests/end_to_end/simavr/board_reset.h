#pragma once

#include <sim_avr.h>

#include <string>

namespace pelorin::testing {

// An Uno's boot loader in its boot section (the Uno's fuses: BOOTRST, 256 words at 7E00h), and
// the reset that the Uno's DTR pulse gives it whenever a program opens the serial port: a
// pseudo-terminal has no modem lines, so every opening of it counts as the pulse, as on an Uno
// without the capacitor on RESET. After the reset the boot loader finds EXTRF in MCUSR and
// waits for an upload; after any other reset it starts the application.
class BoardReset {
public:
    static constexpr avr_flashaddr_t bootSection = 0x7E00;

    // Loads the boot loader's Intel HEX file, which must lie wholly in the boot section, and
    // starts the board there as after a power-on; watches terminal for openings.
    BoardReset(avr_t* avr, const std::string& bootLoaderFile, const std::string& terminal);
    ~BoardReset();
    BoardReset(const BoardReset&) = delete;
    BoardReset& operator=(const BoardReset&) = delete;

    // Resets the board if the terminal was opened since the last look. Called from the
    // emulation's thread between instructions.
    void resetIfOpened();
    int resets() const { return resets_; }

private:
    avr_t* avr_;
    int watch_;
    int resets_ = 0;
};

}  // namespace pelorin::testing
