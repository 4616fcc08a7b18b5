#include "isp/reading_run.h"

#include <algorithm>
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

// The code bytes in address order, a block of 256 at a time where that is faster: a page read
// where the part and the link can (a byte then costs 8 clock pulses in place of 32), or else,
// on a programmer that sends frames ahead of their answers or carries blocks, a run of byte
// reads in one exchange or block. A link that carries one frame at a time reads byte by byte,
// only what is asked for.
class CodeReader {
public:
    CodeReader(const DeviceLink& device, const DevicePart& part)
        : device_(device), part_(part), reading_(readingFor(device, part)) {}

    std::uint8_t byteAt(std::uint16_t address) {
        if (reading_ == Reading::byByte) return readCodeByte(device_, part_, address);
        const int block = address / codePageSize;
        if (block != block_) {
            readBlock(block);
            block_ = block;
        }
        return blockBytes_[address % codePageSize];
    }

private:
    enum class Reading { byByte, inPages, inRuns };

    static Reading readingFor(const DeviceLink& device, const DevicePart& part) {
        const LinkAbilities abilities = device.link.abilities();
        if (part.readCodePage && abilities.longAnswers) return Reading::inPages;
        if (abilities.framesInFlight || device.link.blocks()) return Reading::inRuns;
        return Reading::byByte;
    }

    void readBlock(int block) {
        if (reading_ == Reading::inPages) {
            readCodePage(device_, part_, block, blockBytes_);
            return;
        }
        const int first = block * codePageSize;
        const auto count =
            static_cast<std::size_t>(std::min(codePageSize, part_.memorySize - first));
        readCodeBytes(device_, part_, static_cast<std::uint16_t>(first),
                      std::span(blockBytes_).first(count));
    }

    const DeviceLink& device_;
    const DevicePart& part_;
    Reading reading_;
    std::optional<int> block_;
    std::array<std::uint8_t, codePageSize> blockBytes_{};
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
