#include "links/gpio/gpio_chips.h"

#include <algorithm>
#include <string_view>

namespace pelorin {
namespace {

constexpr std::string_view chipPrefix = "gpiochip";

// The labels of the chips that drive the Raspberry Pi's 40-pin header, where BCM numbers are
// line offsets: BCM2835 to BCM2837 (Pi 1 to 3, Zero), BCM2711 (Pi 4, 400) and the RP1 south
// bridge (Pi 5).
constexpr std::string_view raspberryPiHeaderLabels[] = {"pinctrl-bcm2835", "pinctrl-bcm2711",
                                                        "pinctrl-rp1"};

bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool raspberryPiHeader(const GpioChipListing& chip) {
    return std::find(std::begin(raspberryPiHeaderLabels), std::end(raspberryPiHeaderLabels),
                     chip.label) != std::end(raspberryPiHeaderLabels);
}

std::string pathWithLabel(GpioSystem& system, const std::string& label) {
    const std::vector<GpioChipListing> chips = listGpioChips(system);
    const auto found = std::find_if(chips.begin(), chips.end(), [&](const GpioChipListing& chip) {
        return chip.label == label;
    });
    return found == chips.end() ? "" : found->path;
}

}  // namespace

std::vector<GpioChipListing> listGpioChips(GpioSystem& system) {
    std::vector<GpioChipListing> chips;
    for (const std::string& path : system.chipPaths()) {
        GpioChipListing chip{path, path.substr(path.rfind('/') + 1), "", std::nullopt};
        if (const int descriptor = system.open(path); descriptor >= 0) {
            gpiochip_info info{};
            if (system.chipInfo(descriptor, info) == 0) {
                chip.name = kernelText(info.name);
                chip.label = kernelText(info.label);
                chip.lineCount = info.lines;
            }
            system.close(descriptor);
        }
        chips.push_back(std::move(chip));
    }
    return chips;
}

std::string gpioChipPath(GpioSystem& system, const std::string& chip) {
    if (chip.empty()) {
        const std::vector<GpioChipListing> chips = listGpioChips(system);
        const auto header = std::find_if(chips.begin(), chips.end(), raspberryPiHeader);
        return header == chips.end() ? "/dev/gpiochip0" : header->path;
    }
    if (allDigits(chip)) return "/dev/" + std::string(chipPrefix) + chip;
    if (chip.starts_with(chipPrefix) && allDigits(std::string_view(chip).substr(chipPrefix.size())))
        return "/dev/" + chip;
    return pathWithLabel(system, chip);
}

}  // namespace pelorin
