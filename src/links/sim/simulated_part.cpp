#include "links/sim/simulated_part.h"

namespace pelorin {
namespace {

struct NamedPart {
    std::string_view name;
    SimulatedPart part;
    std::string_view shownName;
    int memorySize;
    std::uint32_t lowestCrystalHz;
    std::uint32_t highestCrystalHz;
};

// The AT89S52 and AT89S51 run on 3 to 33 MHz, the AT89S8252, fully static, on up to 24 MHz
// (datasheets 1919D, 2487D, 0401G).
constexpr NamedPart namedParts[] = {
    {"at89s8252", SimulatedPart::at89s8252, "AT89S8252", 8192, 1, 24'000'000},
    {"at89s52", SimulatedPart::at89s52, "AT89S52", 8192, 3'000'000, 33'000'000},
    {"at89s51", SimulatedPart::at89s51, "AT89S51", 4096, 3'000'000, 33'000'000},
};

const NamedPart& namedPart(SimulatedPart part) {
    for (const NamedPart& named : namedParts)
        if (named.part == part) return named;
    return namedParts[0];
}

}  // namespace

std::optional<SimulatedPart> simulatedPartNamed(std::string_view name) {
    for (const NamedPart& named : namedParts)
        if (named.name == name) return named.part;
    return std::nullopt;
}

int memorySizeOf(SimulatedPart part) {
    return namedPart(part).memorySize;
}

std::string_view shownNameOf(SimulatedPart part) {
    return namedPart(part).shownName;
}

bool crystalFits(SimulatedPart part, std::uint32_t crystalHz) {
    const NamedPart& named = namedPart(part);
    return crystalHz >= named.lowestCrystalHz && crystalHz <= named.highestCrystalHz;
}

}  // namespace pelorin
