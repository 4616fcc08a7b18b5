#include "setup/port_selection.h"

namespace pelorin {

void selectPort(Console& console, ParallelPort& port, RunState& state) {
    console.setColors(15, 1);
    console.clearScreen();
    if (state.lptNumber == 0) state.lptNumber = 1;
    const int biosAddress = state.lptNumber == 1 ? 0x408 : 0x40A;
    const auto base = static_cast<std::uint16_t>(port.readBiosByte(biosAddress) +
                                                 256 * port.readBiosByte(biosAddress + 1));
    port.claim(state.lptNumber, base);
    state.portBase = static_cast<std::int16_t>(base);
    state.statusPort = static_cast<std::int16_t>(base + 1);
    state.controlPort = static_cast<std::int16_t>(base + 2);
    console.locate(3, 6);
    console.printText("Parallelport LPT");
    console.endLine();
    port.writeByte(static_cast<std::uint16_t>(state.portBase), 0);
    port.writeByte(static_cast<std::uint16_t>(state.statusPort), 0);
    port.writeByte(static_cast<std::uint16_t>(state.controlPort), 0);
}

}  // namespace pelorin
