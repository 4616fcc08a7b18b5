#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "errors/error_texts.h"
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

// The console's own steps, named as the site of its illegalFunctionCall.
enum ConsoleSite : std::uint16_t {
    siteSetColors = 1,
    siteSetTextWindow = 2,
    siteLocate = 3,
};

// The 80 x 25 text console: cells with attributes, a scrolling text window, a cursor that may
// stand in column 81, row 25 outside every window, the line editor and the J/N question.
// Pure logic: it shows its screen through the Display and takes keys from the Keyboard.
// Invalid arguments raise illegalFunctionCall. Texts are code page 437 bytes.
class Console {
public:
    Console(Display& display, Keyboard& keyboard);

    // Foreground 0-31 (16 and up blink), background 0-15; later output uses the new attribute.
    void setColors(int foreground, int background);
    // Rows top to bottom scroll; the cursor goes to (top, 1). Nothing is cleared.
    void setTextWindow(int top, int bottom);
    // Blanks the window's rows and row 25; the cursor goes to (window top, 1).
    void clearScreen();
    // The row must lie in the window or be 25, the column 1 to 80.
    void locate(int row, int column);
    // From column 81: the row the next character goes to.
    int cursorRow() const;
    // Replaces the row from the column on with the text, whatever the window, and leaves the
    // cursor where it stands: for the header above the window, which the run may correct once
    // it knows more (the part that a signature showed only after the erase).
    void replaceRowFrom(int row, int column, std::string_view text);

    // Writes one print item: when it is longer than the columns left and the cursor is not in
    // column 1, a line end comes first.
    void printText(std::string_view text);
    void endLine();
    // Spaces up to column ((column - 1) mod 80) + 1 (column 1 for column < 1); when the cursor is
    // already past it, a line end first.
    void tabTo(int column);

    // Writes the prompt and takes one edited line; asks again after "Korrigieren Sie die
    // Eingabe" while more than one value was typed. Ctrl-C throws LineInterrupted.
    std::string inputLine(std::string_view prompt);
    // The next key; asleep until one comes.
    std::string waitKey();
    // Takes keys until j, J, n or N; writes the answer in upper case and a line end. Input that
    // has ended raises inputPastEnd, unless the question has an answer for that: then it is the
    // answer, written as a typed one would be.
    std::string askYesNo(std::string_view answerAtInputEnd = {});
    // Writes the question whether the next of a series follows and takes the answer as
    // askYesNo does, with Enter for J. At the terminal the keys typed before the question shows
    // are dropped: they came before the person could see what it asks. Input that has ended
    // answers N.
    std::string askToGoOn(std::string_view question);
    // Lets the time pass asleep; keys typed meanwhile wait for the next question or line.
    void pauseFor(std::chrono::milliseconds duration);

    // Writes the report for an unhandled error, with the detail as a line of its own below it
    // when there is one, and waits for a key when interactive. The caller then ends the program
    // with status 1.
    void fatalErrorReport(ErrorNumber number, ErrorPlace place, const std::string& detail = "");

    // The end of every report: the key wait when standard input and output are the terminal.
    void finishReport();

    // A line for a reader of the run's text that the screen will not keep (see Display).
    void keepLine(std::string_view line);

    const ScreenState& screen() const { return screen_; }
    std::uint8_t attribute() const { return attribute_; }
    int windowTop() const { return windowTop_; }
    int windowBottom() const { return windowBottom_; }

private:
    struct TypedLine;

    void writeCharacter(std::uint8_t character);
    void lineEnd();
    int rowAfterLineEnd() const;
    void scrollRows(int top, int bottom);
    void blankRow(int row);
    void present();

    std::string keyOr(std::string_view answerAtInputEnd);
    std::string typeLine();
    std::deque<std::string> nextKeys();
    std::deque<std::string> keysWaiting();

    void writeReport(std::string_view text);

    Display& display_;
    Keyboard& keyboard_;
    ScreenState screen_;
    int windowTop_ = 1;
    int windowBottom_ = 24;
    std::uint8_t attribute_ = 0x07;
};

}  // namespace pelorin
