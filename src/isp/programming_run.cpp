#include "isp/programming_run.h"

#include "isp/device_commands.h"
#include "isp/device_refusal.h"
#include "isp/lock_run.h"
#include "isp/progress_rows.h"

namespace pelorin {
namespace {

constexpr const char* programmingErrorLine = "      ****   Programmierfehler!   ****";
// Below a refusal that came after the erase: the device's code and lock bits are gone.
constexpr const char* erasedLine =
    "      ****   Baustein gel\x94scht: Speicher leer, Sperre aufgehoben   ****";

// Bytes written (and read back) in one exchange with the link: one progress row.
constexpr int bytesPerBatch = 32;

struct ProgrammingEntry {
    DeviceEntry entry;
    bool erased = false;
};

// Lock modes 3 and 4 hide the signature, and only Chip Erase clears them. So a part that
// answered Programming Enable but hides its signature is erased first when the erase was
// asked for, and is known (or refused) by the signature it shows then; nothing is written
// before that.
ProgrammingEntry enterForProgramming(const DeviceLink& device, const DevicePart& part, bool erase) {
    const DeviceEntry entry = enterProgrammingMode(device, part);
    if (!erase || entry.outcome != EntryOutcome::signatureHidden) return {entry};
    eraseDevice(device, part);
    return {identifyDevice(device, part), true};
}

}  // namespace

ProgrammingReport programChip(Console& console, const DeviceLink& device, const DevicePart& part,
                              const RunState& state) {
    // The cursor stands behind the loading stage's heading, so both share one line.
    console.printText("... programmieren");
    console.endLine();
    console.endLine();
    const bool erase = eraseAsked(state.eraseAnswer);
    const ProgrammingEntry entered = enterForProgramming(device, part, erase);
    const DeviceUse use = erase ? DeviceUse::programWithErase : DeviceUse::programWithoutErase;
    ProgrammingReport report;
    report.entry = entered.entry;
    if (const std::optional<std::string> line = deviceRefusalLine(part, entered.entry, use)) {
        console.printText(*line);
        console.endLine();
        if (entered.erased) {
            console.printText(erasedLine);
            console.endLine();
        }
        if (entered.entry.outcome == EntryOutcome::noAnswer) showCrystalHint(console, device);
        report.outcome = ProgrammingOutcome::deviceRefused;
        report.refusal = deviceRefusalText(part, entered.entry, use);
        return report;
    }
    if (erase && !entered.erased) eraseDevice(device, part);

    ProgressRows rows(console);
    // A run of present bytes at a time goes to the device: a batch's bytes have passed or
    // failed before the walk shows the first of them.
    std::uint16_t batchEnd = 0;
    std::uint16_t verifiedEnd = 0;
    const MemoryImage& image = state.memoryImage;
    const bool allVerified = rows.walkPresentBytes(
        image, [&](std::uint16_t address, std::uint8_t) -> std::optional<std::string> {
            if (address >= batchEnd) {
                const int length = image.presentRunLength(address, bytesPerBatch);
                const std::size_t verified = writeVerifyBytes(
                    device, part, address,
                    std::span(image.value).subspan(address, static_cast<std::size_t>(length)));
                batchEnd = static_cast<std::uint16_t>(address + length);
                verifiedEnd = static_cast<std::uint16_t>(address + verified);
            }
            if (address < verifiedEnd) return std::nullopt;
            report.failedAddress = address;
            return programmingErrorLine;
        });
    if (!allVerified) {
        showCrystalHint(console, device);
        report.outcome = ProgrammingOutcome::verifyFailed;
        return report;
    }
    // A row still open here is ended by the closing stage's first line end.
    if (!state.options.lockMode) return report;
    rows.endIfOpen();
    if (lockDevice(console, device, part, *state.options.lockMode) != LockOutcome::set)
        report.outcome = ProgrammingOutcome::lockNotSet;
    return report;
}

ProgrammingOutcome programImage(Console& console, const DeviceLink& device, const DevicePart& part,
                                const RunState& state) {
    return programChip(console, device, part, state).outcome;
}

}  // namespace pelorin
