#include "links/sim/simulated_part.h"

namespace pelorin {
namespace {

struct NamedPart {
    std::string_view name;
    SimulatedPart part;
};

constexpr NamedPart namedParts[] = {
    {"at89s8252", SimulatedPart::at89s8252},
    {"at89s52", SimulatedPart::at89s52},
    {"at89s51", SimulatedPart::at89s51},
};

}  // namespace

std::optional<SimulatedPart> simulatedPartNamed(std::string_view name) {
    for (const NamedPart& named : namedParts)
        if (named.name == name) return named.part;
    return std::nullopt;
}

}  // namespace pelorin
