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
    const std::string digits = hexText(value);
    console_.printText(digits.size() < 2 ? "0" + digits : digits);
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

}  // namespace pelorin
