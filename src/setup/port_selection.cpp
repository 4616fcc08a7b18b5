#include "setup/port_selection.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/value_text.h"
#include "platform/port_refusal.h"

namespace pelorin {
namespace {

// Where the firmware records the base I/O address of LPT1 and LPT2: a little-endian word each.
constexpr std::uint32_t lpt1BiosWord = 0x408;
constexpr std::uint32_t lpt2BiosWord = 0x40A;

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

// Formed in 16 bits without a range check: a high byte of 0x80 or more is still the address.
std::uint16_t biosBaseAddress(ParallelPort& port, std::int16_t lptNumber) {
    const std::uint32_t word = lptNumber == 1 ? lpt1BiosWord : lpt2BiosWord;
    return static_cast<std::uint16_t>(port.readBiosByte(word) + 256 * port.readBiosByte(word + 1));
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

void printPortLine(Console& console, const RunState& state) {
    console.printText("Parallelport LPT");
    printNumber(console, state.lptNumber);
    console.printText("(hex/dez) : ");
    console.printText(hexText(state.portBase));
    console.printText(" /");
    // The decimal is the address as a signed 16-bit number: 8001h shows as -32767.
    printNumber(console, static_cast<std::int16_t>(state.portBase));
    console.printText("    Zeitbasis:");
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

void selectPort(Console& console, ParallelPort& port, RunState& state) {
    console.setColors(15, 1);
    console.clearScreen();
    console.locate(3, 6);
    if (state.lptNumber == 0) state.lptNumber = askForPort(console);
    const std::uint16_t base = biosBaseAddress(port, state.lptNumber);
    console.clearScreen();
    console.locate(3, 6);
    if (base == 0) throw missingPort(state.lptNumber);
    port.claim(state.lptNumber, base);

    state.portBase = base;
    printPortLine(console, state);
    state.statusPort = static_cast<std::uint16_t>(state.portBase + 1);
    state.controlPort = static_cast<std::uint16_t>(state.portBase + 2);

    // 0 on the data register sets reset, clock and data to the device low.
    port.writeByte(state.portBase, 0);
    port.writeByte(state.statusPort, 0);
    port.writeByte(state.controlPort, 0);
}

}  // namespace pelorin
