#include "isp/progress_rows.h"

#include "console/value_text.h"

namespace pelorin {
namespace {

constexpr int bytesPerRow = 32;

}  // namespace

void ProgressRows::beginIfClosed(std::uint16_t address) {
    if (open_) return;
    printFormatted(console_, " \\  \\ ", hexText(address));
    open_ = true;
}

void ProgressRows::showByte(std::uint8_t value) {
    console_.printText(hexDigits(value, 2));
    if (++bytes_ >= bytesPerRow) endIfOpen();
}

void ProgressRows::endIfOpen() {
    if (open_) console_.endLine();
    open_ = false;
    bytes_ = 0;
}

void ProgressRows::showFailure(const std::string& line) {
    console_.endLine();
    console_.printText(line);
    console_.endLine();
}

bool ProgressRows::walkPresentBytes(const MemoryImage& image, const ByteCheck& check) {
    for (std::uint16_t address = 0; address < image.cellCount(); ++address) {
        if (!image.present[address]) {
            endIfOpen();
            continue;
        }
        beginIfClosed(address);
        const std::uint8_t value = image.value[address];
        if (const std::optional<std::string> failure = check(address, value)) {
            showFailure(*failure);
            return false;
        }
        showByte(value);
    }
    return true;
}

}  // namespace pelorin
