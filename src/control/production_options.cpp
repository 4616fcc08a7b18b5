#include "control/production_options.h"

#include <cstdint>
#include <string_view>

#include "control/help_text.h"
#include "util/whole_number.h"

namespace pelorin {
namespace {

constexpr int longestAddressDigits = 4;

[[noreturn]] void refuseForm(const std::string& text) {
    throw usageRefusal("--serial-number=" + text +
                       ": ADR,LEN[,FORMAT], etwa 1FF0,4 oder 1FF0,8,ascii");
}

std::uint16_t addressFrom(std::string_view field, const std::string& text) {
    const std::optional<std::uint16_t> address = wholeNumber<std::uint16_t>(field, 16);
    if (!address || field.size() > longestAddressDigits) refuseForm(text);
    return *address;
}

int lengthFrom(std::string_view field, const std::string& text) {
    const std::optional<int> length = wholeNumber<int>(field);
    if (!length) refuseForm(text);
    if (*length < 1 || *length > SerialNumberPlace::longest)
        throw usageRefusal("--serial-number=" + text + ": LEN ist 1 bis " +
                           std::to_string(SerialNumberPlace::longest) + " Bytes");
    return *length;
}

SerialFormat formatFrom(std::string_view field, const std::string& text) {
    if (field == "bin") return SerialFormat::binary;
    if (field == "ascii") return SerialFormat::ascii;
    throw usageRefusal("--serial-number=" + text + ": FORMAT ist bin oder ascii");
}

// The line's database holds the counter and the rows of programmed chips.
void refuseLineOptionsOutOfPlace(const RunOptions& options) {
    if (options.lineName != RunOptions{}.lineName && options.lineConnection.empty())
        throw usageRefusal("--line-name gilt nur mit --line");
    if (options.lineConnection.empty()) return;
    if (options.operation != Operation::program)
        throw usageRefusal("--line gilt nur beim Programmieren, nicht mit --read oder --verify");
    if (options.serialFileName != RunOptions{}.serialFileName)
        throw usageRefusal(
            "--line und --serial-file schlie\xE1"
            "en einander aus");
}

}  // namespace

SerialNumberPlace serialNumberPlaceFrom(const std::string& text) {
    const std::size_t firstComma = text.find(',');
    if (firstComma == std::string::npos) refuseForm(text);
    const std::size_t secondComma = text.find(',', firstComma + 1);
    const std::string_view all = text;
    SerialNumberPlace place;
    place.address = addressFrom(all.substr(0, firstComma), text);
    place.length = lengthFrom(all.substr(firstComma + 1, secondComma - firstComma - 1), text);
    if (secondComma != std::string::npos)
        place.format = formatFrom(all.substr(secondComma + 1), text);
    return place;
}

void refuseProductionOptionsOutOfPlace(const RunOptions& options) {
    const bool production = options.repeat || options.serialNumber || !options.logFileName.empty();
    if (production && options.operation != Operation::program)
        throw usageRefusal(
            "--repeat, --serial-number und --log gelten nur beim Programmieren, nicht mit "
            "--read oder --verify");
    if (options.serialFileName != RunOptions{}.serialFileName && !options.serialNumber)
        throw usageRefusal("--serial-file gilt nur mit --serial-number");
    refuseLineOptionsOutOfPlace(options);
}

}  // namespace pelorin
