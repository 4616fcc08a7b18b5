#include "isp/programming_run.h"

#include "isp/device_commands.h"
#include "isp/device_refusal.h"
#include "isp/lock_run.h"
#include "isp/progress_rows.h"

namespace pelorin {
namespace {

constexpr const char* programmingErrorLine = "      ****   Programmierfehler!   ****";

}  // namespace

ProgrammingOutcome programImage(Console& console, ParallelPort& port, Clock& clock,
                                const DevicePart& part, const RunState& state) {
    // The cursor stands behind the loading stage's heading, so both share one line.
    console.printText("... programmieren");
    console.endLine();
    console.endLine();
    const SerialLink link{port, clock, state.portBase, state.statusPort, state.timeBase};
    const bool erase = eraseAsked(state.eraseAnswer);
    const DeviceEntry entry = enterProgrammingMode(link, part);
    const DeviceUse use = erase ? DeviceUse::programWithErase : DeviceUse::programWithoutErase;
    if (const std::optional<std::string> refusal = deviceRefusalLine(part, entry, use)) {
        console.printText(*refusal);
        console.endLine();
        return ProgrammingOutcome::deviceRefused;
    }
    if (erase) eraseDevice(link, part);

    ProgressRows rows(console);
    const bool allVerified = rows.walkPresentBytes(
        state.memoryImage,
        [&link, &part](std::uint16_t address, std::uint8_t value) -> std::optional<std::string> {
            if (writeVerifyByte(link, part, address, value) == VerifyOutcome::verified)
                return std::nullopt;
            return programmingErrorLine;
        });
    if (!allVerified) return ProgrammingOutcome::verifyFailed;
    if (!state.options.lockMode) {
        // A row still open here is ended by the closing stage's first line end.
        return ProgrammingOutcome::complete;
    }
    rows.endIfOpen();
    return lockDevice(console, link, part, *state.options.lockMode) == LockOutcome::set
               ? ProgrammingOutcome::complete
               : ProgrammingOutcome::lockNotSet;
}

}  // namespace pelorin
