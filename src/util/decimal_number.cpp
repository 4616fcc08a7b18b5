#include "util/decimal_number.h"

#include <limits>

namespace pelorin {
namespace {

bool isDigit(char character) {
    return character >= '0' && character <= '9';
}

bool allDigits(std::string_view text) {
    for (const char character : text)
        if (!isDigit(character)) return false;
    return !text.empty();
}

}  // namespace

std::optional<std::uint64_t> scaledDecimal(std::string_view text, int places) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (!allDigits(whole) || (point != std::string_view::npos && !allDigits(fraction)))
        return std::nullopt;
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    const auto appendDigit = [&value](char digit) {
        const auto digitValue = static_cast<std::uint64_t>(digit - '0');
        if (value > (largest - digitValue) / 10) return false;
        value = value * 10 + digitValue;
        return true;
    };
    for (const char digit : whole)
        if (!appendDigit(digit)) return std::nullopt;
    for (int place = 0; place < places; ++place)
        if (!appendDigit(place < static_cast<int>(fraction.size()) ? fraction[place] : '0'))
            return std::nullopt;
    return value;
}

}  // namespace pelorin
