#include "isp/reading_run.h"

#include <array>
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
    if (entry.outcome == EntryOutcome::noAnswer) showCrystalHint(console, device);
    return false;
}

// The code bytes in address order: a page at a time where the part and the link can (a byte
// costs then 8 clock pulses in place of 32), each page read once, else byte by byte.
class CodeReader {
public:
    CodeReader(const DeviceLink& device, const DevicePart& part)
        : device_(device),
          part_(part),
          inPages_(part.readCodePage && device.link.abilities().longAnswers) {}

    std::uint8_t byteAt(std::uint16_t address) {
        if (!inPages_) return readCodeByte(device_, part_, address);
        const int page = address / codePageSize;
        if (page != page_) {
            readCodePage(device_, part_, page, pageBytes_);
            page_ = page;
        }
        return pageBytes_[address % codePageSize];
    }

private:
    const DeviceLink& device_;
    const DevicePart& part_;
    bool inPages_;
    std::optional<int> page_;
    std::array<std::uint8_t, codePageSize> pageBytes_{};
};

}  // namespace

std::optional<std::vector<std::uint8_t>> readDevice(Console& console, const DeviceLink& device,
                                                    const DevicePart& part) {
    console.printText("      Baustein auslesen ...");
    console.endLine();
    console.endLine();
    if (!enteredForReading(console, device, part, DeviceUse::read)) return std::nullopt;
    std::vector<std::uint8_t> memory;
    ProgressRows rows(console);
    CodeReader reader(device, part);
    for (std::uint16_t address = 0; address < part.memorySize; ++address) {
        rows.beginIfClosed(address);
        memory.push_back(reader.byteAt(address));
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
    CodeReader reader(device, part);
    const bool allEqual = rows.walkPresentBytes(
        state.memoryImage,
        [&reader](std::uint16_t address, std::uint8_t fileByte) -> std::optional<std::string> {
            const std::uint8_t deviceByte = reader.byteAt(address);
            if (deviceByte == fileByte) return std::nullopt;
            return differenceLine(address, deviceByte, fileByte);
        });
    if (allEqual) return ComparisonOutcome::equal;
    showCrystalHint(console, device);
    return ComparisonOutcome::different;
}

}  // namespace pelorin
