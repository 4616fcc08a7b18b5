#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pelorin {

// The parts the simulated board can hold, each modelled on its own datasheet.
enum class SimulatedPart { at89s8252, at89s52, at89s51 };

// The part of that name ("at89s8252", "at89s52", "at89s51"), or nothing.
std::optional<SimulatedPart> simulatedPartNamed(std::string_view name);

// The bytes of code memory the part holds, from address 0.
int memorySizeOf(SimulatedPart part);

// The part's name as its datasheet writes it ("AT89S51").
std::string_view shownNameOf(SimulatedPart part);

// Whether the part runs on a crystal of this frequency.
bool crystalFits(SimulatedPart part, std::uint32_t crystalHz);

}  // namespace pelorin
