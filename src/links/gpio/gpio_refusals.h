#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "errors/refusal.h"
#include "links/gpio/gpio_selection.h"

namespace pelorin {

// The causes of a GPIO port that can't be used, each with its remedy: German, code page 437, at
// most 74 columns a line. Names that come from the kernel or the environment are passed as
// they are and shown without control characters.

// A chip as the kernel describes it, for the list of the chips that exist.
struct GpioChipListing {
    std::string path;
    std::string name;
    std::string label;
    std::optional<std::uint32_t> lineCount;  // nothing when the chip could not be asked
};

std::vector<std::string> missingChipCause(const std::string& chip,
                                          const std::vector<GpioChipListing>& chips);
std::vector<std::string> chipAccessCause(const std::string& path, int errorNumber,
                                         const std::string& group);

// A line of the chip chipName in the role given; offset and kernel name as far as known.
struct GpioLineShown {
    std::string chipName;
    GpioRole role;
    std::uint32_t offset;
    std::string name;
};

std::vector<std::string> lineInUseCause(const GpioLineShown& line, const std::string& consumer);
std::vector<std::string> missingLineCause(const std::string& chipName, GpioRole role,
                                          const GpioLineChoice& choice, std::uint32_t lineCount);
std::vector<std::string> sharedLineCause(const GpioLineShown& line, GpioRole otherRole);
std::vector<std::string> chipInfoCause(const std::string& path, int errorNumber);
std::vector<std::string> requestCause(const std::string& path, int errorNumber);

// The refusal of the port on the chip at path: the head line, the cause, the hint at the
// simulated board.
Refusal gpioRefusal(const std::string& path, std::vector<std::string> cause);

}  // namespace pelorin
