#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "errors/refusal.h"
#include "links/gpio/gpio_selection.h"
#include "links/gpio/gpio_system.h"
#include "platform/isp_wiring.h"
#include "platform/parallel_port.h"

namespace pelorin {

// The programming interface on four lines of a GPIO chip (a Raspberry Pi's header, any board
// with the kernel's GPIO character device), requested together through the uAPI v2: MOSI,
// RST and SCK as outputs that start low, MISO as an input. A data-register write sets the three
// outputs from their data bits with one call, a status read gets MISO with one call and shows
// it on its status bit with the wiring's polarity, so the stages see a parallel port; the other
// registers hold nothing. LPT1 and LPT2 name the same lines; their base addresses are the PC's
// usual 0378h and 0278h, so the stages address the registers as on a parallel port.
class GpioPort : public ParallelPort {
public:
    GpioPort(std::unique_ptr<GpioSystem> system, GpioSelection selection, IspWiring wiring);
    ~GpioPort() override;
    GpioPort(const GpioPort&) = delete;
    GpioPort& operator=(const GpioPort&) = delete;

    std::uint8_t readBiosByte(std::uint32_t physicalAddress) override;
    // Throws Refusal with nothing requested, so nothing driven, when a line is missing,
    // in use or not permitted.
    void claim(int lptNumber, std::uint16_t baseAddress) override;
    void writeByte(std::uint16_t address, std::uint8_t value) override;
    std::uint8_t readByte(std::uint16_t address) override;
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
    void setOutputs(std::uint8_t dataRegister);
    [[noreturn]] void refuse(std::vector<std::string> cause) const;
    [[noreturn]] void refuseLost(int result) const;

    std::unique_ptr<GpioSystem> system_;
    GpioSelection selection_;
    IspWiring wiring_;
    std::string chipPath_;
    std::string chipName_;
    std::vector<std::string> lineNames_;
    int chip_ = -1;
    int lines_ = -1;
    std::uint16_t base_ = 0;
    std::uint8_t data_ = 0;
};

// The backend on the kernel's GPIO character device, wired as ispWiring says.
std::unique_ptr<ParallelPort> makeGpioPort(const GpioSelection& selection);

}  // namespace pelorin
