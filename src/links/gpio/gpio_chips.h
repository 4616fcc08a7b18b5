#pragma once

#include <string>
#include <vector>

#include "links/gpio/gpio_refusals.h"
#include "links/gpio/gpio_system.h"

namespace pelorin {

// A name the kernel hands over in a fixed array, not always ended by a NUL.
template <std::size_t size>
std::string kernelText(const char (&text)[size]) {
    std::size_t length = 0;
    while (length < size && text[length] != '\0') ++length;
    return std::string(text, length);
}

// The chips there are, as the kernel describes them; a chip that can't be opened is listed
// by its name alone.
std::vector<GpioChipListing> listGpioChips(GpioSystem& system);

// The device file of the chip that PELORIN_GPIO names (see GpioSelection::chip), or "" when
// no chip has that label.
std::string gpioChipPath(GpioSystem& system, const std::string& chip);

}  // namespace pelorin
