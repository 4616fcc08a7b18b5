#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace pelorin {

// The whole text as a number in the given base, or nothing: for an empty text, one with
// anything besides the digits, or a number that the type cannot hold.
template <typename Number>
std::optional<Number> wholeNumber(std::string_view text, int base = 10) {
    Number number{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number, base);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return number;
}

}  // namespace pelorin
