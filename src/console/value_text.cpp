#include "console/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "errors/numbered_error.h"

namespace pelorin {
namespace {

// How a floating-point kind shows its digits.
struct FloatKind {
    int significantDigits;
    char exponentLetter;
};

constexpr FloatKind singlePrecision{7, 'E'};
constexpr FloatKind doublePrecision{16, 'D'};

// A positive value as significant decimal digits and the power of ten of the first digit:
// digits "25" with firstPower 1 is 25, with firstPower -1 it is 0.25.
struct DecimalDigits {
    std::string digits;
    int firstPower = 0;
};

std::string signPosition(bool negative) {
    return negative ? "-" : " ";
}

std::string integerText(long long value) {
    return signPosition(value < 0) + std::to_string(value < 0 ? -value : value);
}

// Every finite double has a finite decimal expansion of at most 767 significant digits, and
// the scientific form with this many digits after the point shows all of them unrounded.
constexpr int exactExpansionDigits = 770;

DecimalDigits exactDecimal(double magnitude) {
    char buffer[exactExpansionDigits + 16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                   std::chars_format::scientific, exactExpansionDigits)
                         .ptr;
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t exponentAt = text.find('e');
    DecimalDigits decimal;
    decimal.digits = std::string(1, text[0]) + std::string(text.substr(2, exponentAt - 2));
    const std::size_t powerAt = exponentAt + (text[exponentAt + 1] == '+' ? 2 : 1);
    std::from_chars(text.data() + powerAt, text.data() + text.size(), decimal.firstPower);
    return decimal;
}

// Adds one unit of the last digit, carrying: 1999 becomes 2000, 999 becomes 1000.
void addOneToLastDigit(DecimalDigits& decimal) {
    std::size_t position = decimal.digits.size();
    while (position > 0 && decimal.digits[position - 1] == '9') decimal.digits[--position] = '0';
    if (position > 0) {
        ++decimal.digits[position - 1];
        return;
    }
    decimal.digits.insert(0, 1, '1');
    ++decimal.firstPower;
}

// Rounds half up: the digit after the last kept one decides, since the expansion is exact.
// Trailing zeros go, so the digits left are the ones that are shown.
DecimalDigits roundedHalfUp(DecimalDigits decimal, int significantDigits) {
    const std::size_t kept = static_cast<std::size_t>(significantDigits);
    if (decimal.digits.size() > kept) {
        const bool roundUp = decimal.digits[kept] >= '5';
        decimal.digits.resize(kept);
        if (roundUp) addOneToLastDigit(decimal);
    }
    decimal.digits.erase(decimal.digits.find_last_not_of('0') + 1);
    return decimal;
}

std::string exponentForm(const DecimalDigits& decimal, char exponentLetter) {
    std::string text(1, decimal.digits[0]);
    if (decimal.digits.size() > 1) text.append(".").append(decimal.digits, 1);
    std::string exponent = std::to_string(std::abs(decimal.firstPower));
    if (exponent.size() < 2) exponent.insert(0, 1, '0');
    return text + exponentLetter + (decimal.firstPower < 0 ? "-" : "+") + exponent;
}

// The whole digits (with zeros added when the digits end left of the point), then the point and
// the rest; below 1 the point comes first, without a 0 in front of it.
std::string fixedForm(const DecimalDigits& decimal) {
    const int wholeDigits = decimal.firstPower + 1;
    const int digitCount = static_cast<int>(decimal.digits.size());
    if (wholeDigits <= 0) return std::string(".").append(-wholeDigits, '0').append(decimal.digits);
    if (wholeDigits >= digitCount)
        return decimal.digits + std::string(wholeDigits - digitCount, '0');
    return decimal.digits.substr(0, wholeDigits).append(".").append(decimal.digits, wholeDigits);
}

std::string floatText(double value, FloatKind kind) {
    if (value == 0) return " 0";
    if (!std::isfinite(value))
        return signPosition(std::signbit(value)) + (std::isnan(value) ? "NAN" : "INF");
    const DecimalDigits decimal =
        roundedHalfUp(exactDecimal(std::fabs(value)), kind.significantDigits);
    const int digitCount = static_cast<int>(decimal.digits.size());
    const int lastPower = decimal.firstPower - (digitCount - 1);
    const bool exponentNeeded = std::abs(lastPower) > kind.significantDigits ||
                                decimal.firstPower + 1 > kind.significantDigits;
    return signPosition(value < 0) +
           (exponentNeeded ? exponentForm(decimal, kind.exponentLetter) : fixedForm(decimal));
}

// Where a string field of a format begins and how many characters the format spends on it.
struct StringField {
    std::size_t start;
    std::size_t length;
};

std::optional<StringField> findStringField(std::string_view format, std::size_t from) {
    for (std::size_t start = format.find('\\', from); start != std::string_view::npos;
         start = format.find('\\', start + 1)) {
        const std::size_t closing = format.find_first_not_of(' ', start + 1);
        if (closing != std::string_view::npos && format[closing] == '\\')
            return StringField{start, closing + 1 - start};
    }
    return std::nullopt;
}

}  // namespace

std::string numberText(std::int16_t value) {
    return integerText(value);
}
std::string numberText(std::int32_t value) {
    return integerText(value);
}
std::string numberText(float value) {
    return floatText(value, singlePrecision);
}
std::string numberText(double value) {
    return floatText(value, doublePrecision);
}

void printFormatted(Console& console, std::string_view format, std::string_view text) {
    const std::optional<StringField> field = findStringField(format, 0);
    if (!field) throw NumberedError(ErrorNumber::illegalFunctionCall);
    std::string item(text.substr(0, field->length));
    item.resize(field->length, ' ');
    const std::size_t after = field->start + field->length;
    const std::optional<StringField> nextField = findStringField(format, after);
    const std::size_t afterEnd = nextField ? nextField->start : format.size();
    console.printText(std::string(format.substr(0, field->start)) + item +
                      std::string(format.substr(after, afterEnd - after)));
}

std::string upperCase(std::string_view text) {
    std::string upper(text);
    for (char& character : upper)
        if (character >= 'a' && character <= 'z') character = static_cast<char>(character - 32);
    return upper;
}

}  // namespace pelorin
