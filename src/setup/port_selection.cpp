#include "setup/port_selection.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/value_text.h"
#include "platform/port_refusal.h"

namespace pelorin {
namespace {

// The base addresses of LPT1 and LPT2 on the PC, for a bench that has no BIOS to record them.
constexpr std::uint16_t usualBaseAddresses[] = {0x378, 0x278};

// Keys are taken until one reads as 1 or 2; nothing else shows.
std::int16_t askForPort(Console& console) {
    console.printText("LPT 1  oder  LPT 2 : (1/2) ? ");
    console.endLine();
    std::int16_t lptNumber = 0;
    do {
        lptNumber = static_cast<std::int16_t>(keyNumber(console.waitKey()));
    } while (lptNumber != 1 && lptNumber != 2);
    return lptNumber;
}

std::uint16_t baseAddress(PortCourse course, ProgrammerPort& port, std::int16_t lptNumber) {
    if (course == PortCourse::lptAtUsualAddress) return usualBaseAddresses[lptNumber - 1];
    return port.recordedBaseAddress(lptNumber);
}

// A word of 0: the firmware (or the kernel, which reports what it found) knows no such port.
Refusal missingPort(std::int16_t lptNumber) {
    const std::string lpt = "LPT" + std::to_string(lptNumber);
    const std::string biosWord = lptNumber == 1 ? "408h" : "40Ah";
    const std::string procFile =
        "/proc/sys/dev/parport/parport" + std::to_string(lptNumber - 1) + "/base-addr";
    return portRefusal({
        lpt + " ist nicht vorhanden: Das BIOS (Wort bei " + biosWord + ") bzw.",
        procFile + " nennt keine Basisadresse.",
        "Abhilfe: den anderen Port w\x84hlen (Schalter -LPT1 oder -LPT2),",
        "unter Linux die Treiber laden:  sudo modprobe parport_pc ppdev",
    });
}

void printLptLine(Console& console, const RunState& state) {
    console.printText("Parallelport LPT");
    printNumber(console, state.lptNumber);
    console.printText("(hex/dez) : ");
    console.printText(hexText(state.portBase));
    console.printText(" /");
    // Kept for the screen as it always was: the decimal is the address as a signed 16-bit
    // number, so 8001h shows as -32767.
    printNumber(console, static_cast<std::int16_t>(state.portBase));
    console.printText("    Zeitbasis:");
    console.endLine();
}

// LPT1 or LPT2, chosen by the command line, the parameter file or the question.
void claimLptPort(Console& console, PortCourse course, ProgrammerPort& port, RunState& state) {
    if (state.lptNumber == 0) state.lptNumber = askForPort(console);
    const std::uint16_t base = baseAddress(course, port, state.lptNumber);
    console.clearScreen();
    console.locate(3, 6);
    if (base == 0) throw missingPort(state.lptNumber);
    port.claim({state.lptNumber, base});
    state.portBase = base;
    printLptLine(console, state);
}

// A port that names itself asks no question. The LPT number stays as the command line or the
// parameter file left it, and is LPT1 when neither chose one: Pelorin.par holds 1 or 2 or is
// measured again, so a 0 written here would cost every later run five seconds.
void claimNamedPort(Console& console, ProgrammerPort& port, RunState& state, bool timeBaseFollows) {
    if (state.lptNumber == 0) state.lptNumber = 1;
    console.clearScreen();
    console.locate(3, 6);
    port.claim({});
    console.printText(port.shownName());
    if (timeBaseFollows) console.printText("    Zeitbasis:");
    console.endLine();
}

}  // namespace

int keyNumber(std::string_view key) {
    // Enough digits for any port number; more would only grow past every valid answer.
    constexpr int largest = 9999;
    std::size_t position = key.find_first_not_of(" \t\n");
    int number = 0;
    for (; position < key.size() && key[position] >= '0' && key[position] <= '9'; ++position)
        number = std::min(largest, number * 10 + (key[position] - '0'));
    return number;
}

void selectPort(Console& console, PortCourse course, ProgrammerPort& port, RunState& state,
                bool timeBaseFollows) {
    console.setColors(15, 1);
    console.clearScreen();
    console.locate(3, 6);
    if (course == PortCourse::ownName)
        claimNamedPort(console, port, state, timeBaseFollows);
    else
        claimLptPort(console, course, port, state);
}

}  // namespace pelorin
