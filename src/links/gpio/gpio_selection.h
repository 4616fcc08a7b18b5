#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace pelorin {

// The four lines of the programming interface, in the order of the line request.
enum GpioRole : std::size_t { mosiRole, resetRole, clockRole, misoRole, gpioRoleCount };

// Their names in PELORIN_GPIO and in refusals.
inline constexpr std::array<const char*, gpioRoleCount> gpioRoleNames{"mosi", "reset", "sck",
                                                                      "miso"};

// A line by its offset on the chip or by the name the kernel reports for it ("GPIO10").
struct GpioLineChoice {
    std::optional<std::uint32_t> offset;
    std::string name;
    bool operator==(const GpioLineChoice&) const = default;
};

// Which chip and lines the GPIO backend takes. The defaults are the Raspberry Pi's SPI0 pins
// (BCM 10, 9, 11 on header pins 19, 21, 23) and BCM 25 (pin 22) for reset.
struct GpioSelection {
    // "" for the chip of the Raspberry Pi header (found by its label), else gpiochip0; a
    // number N or "gpiochipN"; anything else is a chip label.
    std::string chip;
    std::array<GpioLineChoice, gpioRoleCount> lines{GpioLineChoice{10, ""}, GpioLineChoice{25, ""},
                                                    GpioLineChoice{11, ""}, GpioLineChoice{9, ""}};
    bool operator==(const GpioSelection&) const = default;
};

// PELORIN_GPIO: "[CHIP][:]ROLE=LINE,..." with ROLE one of mosi, miso, sck, reset and LINE an
// offset or a kernel line name, e.g. "gpiochip0:mosi=10,miso=9,sck=11,reset=25", "gpiochip1"
// or "reset=GPIO24". Roles left out keep their default. Raises Refusal for anything
// malformed; "" is the default selection.
GpioSelection parseGpioSelection(const std::string& text);

}  // namespace pelorin
