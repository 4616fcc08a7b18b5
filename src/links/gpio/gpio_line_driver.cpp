#include "links/gpio/gpio_line_driver.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "links/gpio/gpio_chips.h"
#include "links/gpio/gpio_refusals.h"
#include "platform/port_refusal.h"

namespace pelorin {
namespace {

// Bits of the line request, one per role in the order of its offsets.
constexpr std::uint64_t roleBit(GpioRole role) {
    return std::uint64_t{1} << role;
}
constexpr std::uint64_t outputLines = roleBit(mosiRole) | roleBit(resetRole) | roleBit(clockRole);
constexpr std::uint64_t misoLine = roleBit(misoRole);

constexpr const char* consumerName = "pelorin";

// ENOTSUPP, the kernel's own "not supported" that a driver's answer may carry out to the caller.
constexpr int kernelNotSupported = 524;

}  // namespace

GpioLineDriver::GpioLineDriver(std::unique_ptr<GpioSystem> system, GpioSelection selection)
    : system_(std::move(system)), selection_(std::move(selection)) {}

GpioLineDriver::~GpioLineDriver() {
    release();
}

void GpioLineDriver::claim(const PortPlace&) {
    if (lines_ >= 0) return;
    openChip();
    gpiochip_info info{};
    if (const int result = system_->chipInfo(chip_, info); result != 0)
        refuse(chipInfoCause(chipPath_, -result));
    chipName_ = kernelText(info.name);
    const Offsets offsets = chosenOffsets(info.lines);
    refuseSharedLines(offsets);
    refuseLineInUse(offsets);
    requestLines(offsets);
    // The requested lines live on in their own descriptor.
    system_->close(std::exchange(chip_, -1));
}

void GpioLineDriver::openChip() {
    chipPath_ = gpioChipPath(*system_, selection_.chip);
    const int result = chipPath_.empty() ? -ENOENT : system_->open(chipPath_);
    if (result == -ENOENT) {
        const std::string shownChip = selection_.chip.empty() ? "gpiochip0" : selection_.chip;
        if (chipPath_.empty()) chipPath_ = shownChip;
        refuse(missingChipCause(shownChip, listGpioChips(*system_)));
    }
    if (result < 0) refuse(chipAccessCause(chipPath_, -result, system_->owningGroup(chipPath_)));
    chip_ = result;
}

GpioLineDriver::Offsets GpioLineDriver::chosenOffsets(std::uint32_t lineCount) {
    Offsets offsets{};
    for (std::size_t index = 0; index < gpioRoleCount; ++index) {
        const auto role = static_cast<GpioRole>(index);
        const GpioLineChoice& choice = selection_.lines[role];
        offsets[role] = choice.offset ? *choice.offset : offsetByName(role, lineCount);
        if (offsets[role] >= lineCount)
            refuse(missingLineCause(chipName_, role, choice, lineCount));
    }
    return offsets;
}

// The first line with the name, lineCount when there is none.
std::uint32_t GpioLineDriver::offsetByName(GpioRole role, std::uint32_t lineCount) {
    if (lineNames_.empty())
        for (std::uint32_t offset = 0; offset < lineCount; ++offset)
            lineNames_.push_back(kernelText(lineInfo(offset).name));
    std::uint32_t offset = 0;
    while (offset < lineCount && lineNames_[offset] != selection_.lines[role].name) ++offset;
    return offset;
}

void GpioLineDriver::refuseSharedLines(const Offsets& offsets) {
    for (std::size_t later = 1; later < gpioRoleCount; ++later)
        for (std::size_t earlier = 0; earlier < later; ++earlier)
            if (offsets[earlier] == offsets[later])
                refuse(sharedLineCause({chipName_, static_cast<GpioRole>(later), offsets[later],
                                        kernelText(lineInfo(offsets[later]).name)},
                                       static_cast<GpioRole>(earlier)));
}

// A line that the kernel reports as used, with the consumer it names.
void GpioLineDriver::refuseLineInUse(const Offsets& offsets) {
    for (std::size_t index = 0; index < gpioRoleCount; ++index) {
        const gpio_v2_line_info info = lineInfo(offsets[index]);
        if ((info.flags & GPIO_V2_LINE_FLAG_USED) == 0) continue;
        refuse(lineInUseCause(
            {chipName_, static_cast<GpioRole>(index), offsets[index], kernelText(info.name)},
            kernelText(info.consumer)));
    }
}

// MOSI, RST and SCK are outputs that start low, so the target stays out of reset and sees no
// clock until the first write. MISO is an input pulled up where the chip can: with no device
// answering it reads high, every byte FF, as an open BUSY input of the parallel port does, not
// whatever a floating pin picks up. The kernel passes over a bias that a chip's driver reports
// as not supported; a driver that refuses it outright gets the request again without it.
void GpioLineDriver::requestLines(const Offsets& offsets) {
    const int result = requestLines(offsets, GPIO_V2_LINE_FLAG_BIAS_PULL_UP);
    const bool biasRefused = result == -EOPNOTSUPP || result == -kernelNotSupported;
    takeRequestedLines(offsets, biasRefused ? requestLines(offsets, 0) : result);
}

// The lines granted, or the refusal that says why not. The kernel answers the request with
// EBUSY when another took a line in the meantime.
void GpioLineDriver::takeRequestedLines(const Offsets& offsets, int result) {
    if (result == -EBUSY) refuseLineInUse(offsets);
    if (result < 0) refuse(requestCause(chipPath_, -result));
    lines_ = result;
    offsets_ = offsets;
}

// The descriptor of the lines, or -errno.
int GpioLineDriver::requestLines(const Offsets& offsets, std::uint64_t misoBias) {
    gpio_v2_line_request request{};
    for (std::size_t index = 0; index < gpioRoleCount; ++index)
        request.offsets[index] = offsets[index];
    request.num_lines = gpioRoleCount;
    std::strncpy(request.consumer, consumerName, sizeof request.consumer - 1);
    request.config.flags = GPIO_V2_LINE_FLAG_INPUT | misoBias;
    request.config.num_attrs = 2;
    request.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_FLAGS;
    request.config.attrs[0].attr.flags = GPIO_V2_LINE_FLAG_OUTPUT;
    request.config.attrs[0].mask = outputLines;
    request.config.attrs[1].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
    request.config.attrs[1].attr.values = 0;
    request.config.attrs[1].mask = outputLines;
    const int result = system_->requestLines(chip_, request);
    return result == 0 ? request.fd : result;
}

gpio_v2_line_info GpioLineDriver::lineInfo(std::uint32_t offset) {
    gpio_v2_line_info info{};
    info.offset = offset;
    if (const int result = system_->lineInfo(chip_, info); result != 0)
        refuse(requestCause(chipPath_, -result));
    return info;
}

// In the order PELORIN_GPIO names them.
std::string GpioLineDriver::shownName() const {
    std::string shown = "GPIO " + shownText(chipName_) + ":";
    for (GpioRole role : {mosiRole, misoRole, clockRole, resetRole})
        shown += std::string(" ") + gpioRoleNames[role] + "=" + std::to_string(offsets_[role]);
    return shown;
}

void GpioLineDriver::drive(IspLines lines) {
    if (lines_ < 0) return;
    const auto lineBit = [](bool high, GpioRole role) { return high ? roleBit(role) : 0; };
    gpio_v2_line_values values{lineBit(lines.mosi, mosiRole) | lineBit(lines.reset, resetRole) |
                                   lineBit(lines.sck, clockRole),
                               outputLines};
    if (const int result = system_->setValues(lines_, values); result != 0) refuseLost(result);
}

// Unclaimed, nothing answers: MISO reads high, like the pulled-up input with no device.
bool GpioLineDriver::misoHigh() {
    if (lines_ < 0) return true;
    gpio_v2_line_values values{0, misoLine};
    if (const int result = system_->getValues(lines_, values); result != 0) refuseLost(result);
    return (values.bits & misoLine) != 0;
}

// Also after a failed write: one more try to leave the target running, whatever it answers.
void GpioLineDriver::release() {
    if (lines_ >= 0) {
        gpio_v2_line_values low{0, outputLines};
        system_->setValues(lines_, low);
        system_->close(std::exchange(lines_, -1));
    }
    if (chip_ >= 0) system_->close(std::exchange(chip_, -1));
}

void GpioLineDriver::refuse(std::vector<std::string> cause) const {
    throw gpioRefusal(chipPath_, std::move(cause));
}

void GpioLineDriver::refuseLost(int result) const {
    throw portRefusal({"Die Verbindung zu " + chipPath_ + " ist abgerissen (errno " +
                       std::to_string(-result) + ")."});
}

std::unique_ptr<LineDriver> makeGpioLineDriver(const GpioSelection& selection) {
    return std::make_unique<GpioLineDriver>(systemGpio(), selection);
}

}  // namespace pelorin
