#include "links/sim/simulated_part.h"

namespace pelorin {
namespace {

struct NamedPart {
    std::string_view name;
    SimulatedPart part;
    std::string_view shownName;
    int memorySize;
};

constexpr NamedPart namedParts[] = {
    {"at89s8252", SimulatedPart::at89s8252, "AT89S8252", 8192},
    {"at89s52", SimulatedPart::at89s52, "AT89S52", 8192},
    {"at89s51", SimulatedPart::at89s51, "AT89S51", 4096},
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

}  // namespace pelorin
