#include "isp/reading_run.h"

#include <string>

#include "isp/device_commands.h"
#include "isp/device_refusal.h"
#include "isp/progress_rows.h"
#include "util/hex_text.h"

namespace pelorin {
namespace {

std::string differenceLine(std::uint16_t address, std::uint8_t deviceByte, std::uint8_t fileByte) {
    return "      ****   Unterschied bei " + hexDigits(address, 4) + ": Baustein " +
           hexDigits(deviceByte, 2) + ", Datei " + hexDigits(fileByte, 2) + "   ****";
}

// Whether the device may be read so; if not, the line that says why is shown.
bool enteredForReading(Console& console, const DeviceLink& device, const DevicePart& part,
                       DeviceUse use) {
    const DeviceEntry entry = enterProgrammingMode(device, part);
    const std::optional<std::string> refusal = deviceRefusalLine(part, entry, use);
    if (!refusal) return true;
    console.printText(*refusal);
    console.endLine();
    return false;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> readDevice(Console& console, const DeviceLink& device,
                                                    const DevicePart& part) {
    console.printText("      Baustein auslesen ...");
    console.endLine();
    console.endLine();
    if (!enteredForReading(console, device, part, DeviceUse::read)) return std::nullopt;
    std::vector<std::uint8_t> memory;
    ProgressRows rows(console);
    for (std::uint16_t address = 0; address < part.memorySize; ++address) {
        rows.beginIfClosed(address);
        memory.push_back(readCodeByte(device, part, address));
        rows.showByte(memory.back());
    }
    return memory;
}

ComparisonOutcome compareImage(Console& console, const DeviceLink& device, const DevicePart& part,
                               const RunState& state) {
    // The cursor stands behind the loading stage's heading, so both share one line.
    console.printText("... vergleichen");
    console.endLine();
    console.endLine();
    if (!enteredForReading(console, device, part, DeviceUse::compare))
        return ComparisonOutcome::deviceRefused;

    ProgressRows rows(console);
    const bool allEqual = rows.walkPresentBytes(
        state.memoryImage,
        [&device, &part](std::uint16_t address,
                         std::uint8_t fileByte) -> std::optional<std::string> {
            const std::uint8_t deviceByte = readCodeByte(device, part, address);
            if (deviceByte == fileByte) return std::nullopt;
            return differenceLine(address, deviceByte, fileByte);
        });
    return allEqual ? ComparisonOutcome::equal : ComparisonOutcome::different;
}

}  // namespace pelorin
