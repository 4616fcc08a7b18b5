#include "isp/programming_run.h"

#include "isp/device_commands.h"
#include "isp/lock_run.h"
#include "isp/progress_rows.h"

namespace pelorin {
namespace {

constexpr const char* programmingErrorLine = "      ****   Programmierfehler!   ****";

}  // namespace

ProgrammingOutcome programImage(Console& console, ParallelPort& port, Clock& clock,
                                const RunState& state) {
    // The cursor stands behind the loading stage's heading, so both share one line.
    console.printText("... programmieren");
    console.endLine();
    console.endLine();
    const SerialLink link{port, clock, state.portBase, state.statusPort, state.timeBase};
    enterProgrammingMode(link, state.eraseAnswer);

    ProgressRows rows(console);
    for (std::uint16_t address = 0; address < MemoryImage::cellCount; ++address) {
        if (!state.memoryImage.present[address]) {
            rows.endIfOpen();
            continue;
        }
        rows.beginIfClosed(address);
        const std::uint8_t value = state.memoryImage.value[address];
        if (writeVerifyByte(link, address, value) == VerifyOutcome::notVerified) {
            rows.showFailure(programmingErrorLine);
            return ProgrammingOutcome::verifyFailed;
        }
        rows.showByte(value);
    }
    if (!state.options.lockMode) {
        // A row still open here is ended by the closing stage's first line end.
        return ProgrammingOutcome::complete;
    }
    rows.endIfOpen();
    return lockDevice(console, link, defaultDevicePart(), *state.options.lockMode) ==
                   LockOutcome::set
               ? ProgrammingOutcome::complete
               : ProgrammingOutcome::lockNotSet;
}

}  // namespace pelorin
