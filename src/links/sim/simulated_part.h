#pragma once

#include <optional>
#include <string_view>

namespace pelorin {

// The parts the simulated board can hold, each modelled on its own datasheet.
enum class SimulatedPart { at89s8252, at89s52, at89s51 };

// The part of that name ("at89s8252", "at89s52", "at89s51"), or nothing.
std::optional<SimulatedPart> simulatedPartNamed(std::string_view name);

}  // namespace pelorin
