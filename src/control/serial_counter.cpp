#include "control/serial_counter.h"

#include <algorithm>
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

std::string_view withoutBlanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::uint64_t numberIn(const std::string& text, const std::string& name) {
    const std::string_view digits = withoutBlanks(text);
    if (digits.empty()) return firstNumber;
    if (const std::optional<std::uint64_t> number = wholeNumber<std::uint64_t>(digits))
        return *number;
    throw Refusal(
        {name + " h\x84lt keine Seriennummer: \"" + std::string(digits.substr(0, 20)) + "\"",
         "die n\x84"
         "chste Nummer als Dezimalzahl hineinschreiben (ohne Datei: 1)"});
}

}  // namespace

SerialNumberTake takeSerialNumber(FileSystem& files, const std::string& name,
                                  std::uint64_t largest) {
    const std::unique_ptr<SharedFile> counter = files.openShared(name);
    const std::uint64_t number = numberIn(counter->read(longestCounterText), name);
    // The largest number of all has no number after it to leave in the file.
    if (number > std::min(largest, std::numeric_limits<std::uint64_t>::max() - 1))
        return {number, false};
    counter->replace(std::to_string(number + 1) + "\r\n");
    return {number, true};
}

}  // namespace pelorin
