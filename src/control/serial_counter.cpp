#include "control/serial_counter.h"

#include <limits>
#include <optional>
#include <string_view>

#include "errors/refusal.h"
#include "util/whole_number.h"

namespace pelorin {
namespace {

// Twenty digits and a line end, with room for a hand edit's blanks.
constexpr std::size_t longestCounterText = 64;
constexpr std::uint64_t firstNumber = 1;
// The number after the largest of 64 bits, 2^64: as many digits as the largest.
constexpr std::string_view beyondLargest = "18446744073709551616";
constexpr std::size_t largestDigits = beyondLargest.size();

// A counter's number in decimal digits, its value nothing for one of 20 digits that 64 bits
// cannot hold.
struct CounterNumber {
    std::optional<std::uint64_t> value;
    std::string digits;
};

bool allDigits(std::string_view text) {
    return text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string_view withoutBlanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

CounterNumber numberIn(const std::string& text, const std::string& name) {
    const std::string_view digits = withoutBlanks(text);
    if (digits.empty()) return {firstNumber, std::to_string(firstNumber)};
    if (const std::optional<std::uint64_t> number = wholeNumber<std::uint64_t>(digits))
        return {*number, std::to_string(*number)};
    if (allDigits(digits) && digits.size() <= largestDigits)
        return {std::nullopt, std::string(digits)};
    throw Refusal({screenName(name) + " h\x84lt keine Seriennummer: \"" +
                       std::string(digits.substr(0, 20)) + "\"",
                   "die n\x84"
                   "chste Nummer als Dezimalzahl hineinschreiben (ohne Datei: 1)"});
}

}  // namespace

SerialNumberTake takeSerialNumber(FileSystem& files, const std::string& name,
                                  std::uint64_t largest) {
    const std::unique_ptr<SharedFile> counter = files.openShared(name);
    const CounterNumber number = numberIn(counter->read(longestCounterText), name);
    if (!number.value || *number.value > largest)
        return {number.value.value_or(0), false, number.digits};
    const std::string next = *number.value == std::numeric_limits<std::uint64_t>::max()
                                 ? std::string(beyondLargest)
                                 : std::to_string(*number.value + 1);
    counter->replace(next + "\r\n");
    return {*number.value, true, number.digits};
}

}  // namespace pelorin
