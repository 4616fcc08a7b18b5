#include <csignal>
#include <cstdio>

#include "console/console.h"
#include "errors/numbered_error.h"
#include "platform/stop_request.h"

namespace pelorin {
namespace {

constexpr std::string_view programName = "PELORIN";
constexpr std::size_t programNameField = 8;

std::string placeText(ErrorPlace place) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04X:%04X", unsigned{place.stage}, unsigned{place.step});
    return buffer;
}

}  // namespace

void Console::fatalErrorReport(ErrorNumber number, ErrorPlace place, const std::string& detail) {
    std::string nameField(programName);
    nameField.resize(programNameField, ' ');
    writeReport("\r\n" + errorText(number) + " in " + "Zeile " + "0" + " von " + "Modul " +
                nameField + " an Adresse " + placeText(place) + "\r\n");
    if (!detail.empty()) writeReport(detail + "\r\n");
    finishReport();
}

void Console::finishReport() {
    if (!keyboard_.interactive()) return;
    writeReport(
        "\r\nBeliebige Taste zum Fortsetzen dr\x81"
        "cken");
    // The keyboard backend's discard pauses briefly first, so a key still bouncing from the
    // failed step is dropped too and cannot skip the wait.
    keyboard_.discardWaiting();
    try {
        keyboard_.waitKey();
    } catch (const NumberedError& error) {
        // Input that has ended can bring no key; there is nothing left to wait for.
        if (error.number() != ErrorNumber::inputPastEnd) throw;
    } catch (const StopRequested& stop) {
        // Ctrl-C arrives as SIGINT; here it is the key that was asked for.
        if (stop.signalNumber != SIGINT) throw;
    }
    writeReport("\r\n");
}

// The report is written the way plain program output reaches the PC screen, regardless of the
// text window: CR goes to column 1, LF one row down, and on row 25 LF scrolls the whole screen,
// so the report is never lost however the window stood when the failure came.
void Console::writeReport(std::string_view text) {
    const auto lineFeed = [this] {
        if (screen_.cursorRow == screenRows) {
            scrollRows(1, screenRows);
        } else {
            ++screen_.cursorRow;
        }
    };
    for (char character : text) {
        if (character == '\r') {
            screen_.cursorColumn = 1;
        } else if (character == '\n') {
            lineFeed();
        } else {
            if (screen_.cursorColumn > screenColumns) {
                screen_.cursorColumn = 1;
                lineFeed();
            }
            screen_.at(screen_.cursorRow, screen_.cursorColumn++) =
                Cell{static_cast<std::uint8_t>(character), attribute_};
        }
    }
    present();
}

}  // namespace pelorin
