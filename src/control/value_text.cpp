#include "control/value_text.h"

#include <cstdio>

namespace pelorin {
namespace {

std::string signedText(long long value) {
    return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value);
}

}  // namespace

std::string numberText(std::int16_t value) { return signedText(value); }
std::string numberText(std::int32_t value) { return signedText(value); }

std::string numberText(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7G", static_cast<double>(value));
    return (value < 0 ? "" : " ") + std::string(buffer);
}

std::string numberText(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.16G", value);
    return (value < 0 ? "" : " ") + std::string(buffer);
}

std::string hexText(std::uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", value);
    return buffer;
}

void printFormatted(Console& console, std::string_view, std::string_view text) {
    std::string field(text.substr(0, 4));
    field.resize(4, ' ');
    console.printText(" " + field + " ");
}

std::string upperCase(std::string_view text) {
    std::string upper(text);
    for (char& character : upper)
        if (character >= 'a' && character <= 'z') character = static_cast<char>(character - 32);
    return upper;
}

}  // namespace pelorin
