#include "isp/reading_run.h"

#include <string>

#include "isp/device_commands.h"
#include "isp/device_refusal.h"
#include "isp/lock_run.h"
#include "isp/progress_rows.h"
#include "util/hex_text.h"

namespace pelorin {
namespace {

std::string differenceLine(std::uint16_t address, std::uint8_t deviceByte, std::uint8_t fileByte) {
    return "      ****   Unterschied bei " + hexDigits(address, 4) + ": Baustein " +
           hexDigits(deviceByte, 2) + ", Datei " + hexDigits(fileByte, 2) + "   ****";
}

// What entering found, when the device may be read; if not, the line that says why is shown.
std::optional<DeviceEntry> enteredForReading(Console& console, const DeviceLink& device,
                                             const DevicePart& part) {
    const DeviceEntry entry = enterProgrammingMode(device, part);
    const std::optional<std::string> refusal = deviceRefusalLine(part, entry, DeviceUse::read);
    if (!refusal) return entry;
    console.printText(*refusal);
    console.endLine();
    return std::nullopt;
}

// Where the part reported lock bits that hide its code, says that it answers FF.
void showWhetherCodeIsHidden(Console& console, int lockMode) {
    if (const std::optional<std::string> hidden = hiddenCodeLine(lockMode)) {
        console.printText(*hidden);
        console.endLine();
    }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> readDevice(Console& console, const DeviceLink& device,
                                                    const DevicePart& part) {
    console.printText("      Baustein auslesen ...");
    console.endLine();
    console.endLine();
    const std::optional<DeviceEntry> entry = enteredForReading(console, device, part);
    if (!entry) return std::nullopt;
    std::vector<std::uint8_t> memory;
    ProgressRows rows(console);
    for (std::uint16_t address = 0; address < part.memorySize; ++address) {
        rows.beginIfClosed(address);
        memory.push_back(readCodeByte(device, part, address));
        rows.showByte(memory.back());
    }
    // Below the last row, where it stays in sight: the rows of FF scroll everything above away.
    showWhetherCodeIsHidden(console, entry->lockMode);
    return memory;
}

ComparisonOutcome compareImage(Console& console, const DeviceLink& device, const DevicePart& part,
                               const RunState& state) {
    // The cursor stands behind the loading stage's heading, so both share one line.
    console.printText("... vergleichen");
    console.endLine();
    console.endLine();
    const std::optional<DeviceEntry> entry = enteredForReading(console, device, part);
    if (!entry) return ComparisonOutcome::deviceRefused;

    ProgressRows rows(console);
    const bool allEqual = rows.walkPresentBytes(
        state.memoryImage,
        [&device, &part](std::uint16_t address,
                         std::uint8_t fileByte) -> std::optional<std::string> {
            const std::uint8_t deviceByte = readCodeByte(device, part, address);
            if (deviceByte == fileByte) return std::nullopt;
            return differenceLine(address, deviceByte, fileByte);
        });
    if (allEqual) return ComparisonOutcome::equal;
    // Below the difference: the device's FF is then no sign of other code in it.
    showWhetherCodeIsHidden(console, entry->lockMode);
    return ComparisonOutcome::different;
}

}  // namespace pelorin
