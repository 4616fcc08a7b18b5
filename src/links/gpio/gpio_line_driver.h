#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "errors/refusal.h"
#include "links/gpio/gpio_selection.h"
#include "links/gpio/gpio_system.h"
#include "platform/line_driver.h"

namespace pelorin {

// The programming interface on four lines of a GPIO chip (a Raspberry Pi's header, any board
// with the kernel's GPIO character device), requested together through the uAPI v2: MOSI,
// RST and SCK as outputs that start low, MISO as an input. A drive sets the three outputs with
// one call, a reading of MISO takes one call. The port has no LPT number: row 3 names the chip
// and the lines.
class GpioLineDriver : public LineDriver {
public:
    GpioLineDriver(std::unique_ptr<GpioSystem> system, GpioSelection selection);
    ~GpioLineDriver() override;
    GpioLineDriver(const GpioLineDriver&) = delete;
    GpioLineDriver& operator=(const GpioLineDriver&) = delete;

    // Throws Refusal with nothing requested, so nothing driven, when a line is missing,
    // in use or not permitted.
    void claim(const PortPlace& place) override;
    // "GPIO gpiochip0: mosi=10 miso=9 sck=11 reset=25", the lines by their offsets.
    std::string shownName() const override;
    void drive(IspLines lines) override;
    bool misoHigh() override;
    // Every line low (reset released: the target runs its program), then the lines given back.
    void release() override;

private:
    using Offsets = std::array<std::uint32_t, gpioRoleCount>;

    void openChip();
    Offsets chosenOffsets(std::uint32_t lineCount);
    std::uint32_t offsetByName(GpioRole role, std::uint32_t lineCount);
    void refuseSharedLines(const Offsets& offsets);
    void refuseLineInUse(const Offsets& offsets);
    void requestLines(const Offsets& offsets);
    int requestLines(const Offsets& offsets, std::uint64_t misoBias);
    void takeRequestedLines(const Offsets& offsets, int result);
    gpio_v2_line_info lineInfo(std::uint32_t offset);
    [[noreturn]] void refuse(std::vector<std::string> cause) const;
    [[noreturn]] void refuseLost(int result) const;

    std::unique_ptr<GpioSystem> system_;
    GpioSelection selection_;
    std::string chipPath_;
    std::string chipName_;
    std::vector<std::string> lineNames_;
    int chip_ = -1;
    int lines_ = -1;
    Offsets offsets_{};
};

// The backend on the kernel's GPIO character device.
std::unique_ptr<LineDriver> makeGpioLineDriver(const GpioSelection& selection);

}  // namespace pelorin
