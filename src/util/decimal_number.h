#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pelorin {

// A decimal number written with digits and at most one decimal point ("11.0592", "12"), as a
// whole number of its places-th parts: "11.0592" with 6 places is 11059200. Digits past the
// places are dropped. Nothing for a text with a sign, a comma, a unit, a point without digits
// on both sides, or a value above the type's range.
std::optional<std::uint64_t> scaledDecimal(std::string_view text, int places);

}  // namespace pelorin
