#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace pelorin {

// Where a failure happened, shown after " an Adresse " as two groups of four hex digits:
// the sequence step and the failing step within that stage.
struct ErrorPlace {
    std::uint16_t stage = 0;
    std::uint16_t step = 0;
};

// Thrown by inputLine after Ctrl-C: "*Unterbrochen*" is on the screen; the program ends as after
// the error report (finishReport, then status 1).
struct LineInterrupted {};

// The 80 x 25 text console: cells with attributes, a scrolling text window, a cursor that may
// stand in column 81, row 25 outside every window, the line editor and the J/N question.
// Pure logic: it shows its screen through the Display and takes keys from the Keyboard.
// Invalid arguments raise NumberedError 5. Texts are code page 437 bytes.
class Console {
public:
    Console(Display& display, Keyboard& keyboard);

    void setColors(std::int16_t foreground, std::int16_t background);
    void setTextWindow(std::int16_t top, std::int16_t bottom);
    void clearScreen();
    void locate(std::int16_t row, std::int16_t column);
    std::int16_t cursorRow() const;

    // Writes one print item: when it is longer than the columns left and the cursor is not in
    // column 1, a line end comes first.
    void printText(std::string_view text);
    void endLine();
    void tabTo(std::int16_t column);

    std::string inputLine(std::string_view prompt);
    std::string pollKey();
    std::string askYesNo();

    // Writes the report for an unhandled error and waits for a key when interactive. The caller
    // then ends the program with status 1.
    void fatalErrorReport(std::int16_t errorNumber, ErrorPlace place);

    // The end of every report: the key wait when standard input and output are the terminal.
    void finishReport();

    const ScreenState& screen() const { return screen_; }
    std::uint8_t attribute() const { return attribute_; }
    int windowTop() const { return windowTop_; }
    int windowBottom() const { return windowBottom_; }

private:
    void writeCharacter(std::uint8_t character);
    void lineEnd();
    void scrollWindow();
    void present();

    Display& display_;
    Keyboard& keyboard_;
    ScreenState screen_;
    int windowTop_ = 1;
    int windowBottom_ = 24;
    std::uint8_t attribute_ = 0x07;
};

// The German text of an error number, in code page 437.
std::string errorText(std::int16_t errorNumber);

}  // namespace pelorin
