#include "links/gpio/gpio_selection.h"

#include <linux/gpio.h>

#include <algorithm>
#include <string_view>

#include "errors/refusal.h"
#include "platform/port_refusal.h"
#include "util/cp437.h"
#include "util/whole_number.h"

namespace pelorin {
namespace {

constexpr char chipSeparator = ':';
constexpr char lineSeparator = ',';
constexpr char valueSeparator = '=';

// A chip or line name: what the kernel can report (at most 31 characters), printable and free
// of the separators.
bool validName(std::string_view name) {
    return !name.empty() && name.size() < GPIO_MAX_NAME_SIZE &&
           std::all_of(name.begin(), name.end(), [](char character) {
               return character > ' ' && character < 0x7F && character != chipSeparator &&
                      character != lineSeparator && character != valueSeparator && character != '/';
           });
}

// A piece of the variable's text in a refusal: it comes in as UTF-8, and a refusal is code page
// 437 as every screen text; shortened as every value a refusal repeats.
std::string shown(std::string_view text) {
    return shownText(cp437FromUtf8(text));
}

class SelectionParser {
public:
    explicit SelectionParser(const std::string& text) : text_(text) {}

    GpioSelection parse() {
        const std::string_view text = text_;
        const std::size_t colon = text.find(chipSeparator);
        if (colon != std::string_view::npos) {
            if (colon > 0) takeChip(text.substr(0, colon));
            takeLines(text.substr(colon + 1));
        } else if (text.find(valueSeparator) != std::string_view::npos) {
            takeLines(text);
        } else if (!text.empty()) {
            takeChip(text);
        }
        return selection_;
    }

private:
    void takeChip(std::string_view chip) {
        if (!validName(chip)) refuse("\"" + shown(chip) + "\" ist kein Chipname");
        selection_.chip = chip;
    }

    void takeLines(std::string_view lines) {
        std::array<bool, gpioRoleCount> given{};
        while (true) {
            const std::size_t comma = lines.find(lineSeparator);
            const GpioRole role = takeLine(lines.substr(0, comma));
            if (given[role]) refuse(std::string(gpioRoleNames[role]) + " ist zweimal angegeben");
            given[role] = true;
            if (comma == std::string_view::npos) return;
            lines.remove_prefix(comma + 1);
        }
    }

    GpioRole takeLine(std::string_view item) {
        const std::size_t equals = item.find(valueSeparator);
        if (equals == std::string_view::npos) refuse("\"" + shown(item) + "\" hat kein =LEITUNG");
        const std::string_view roleName = item.substr(0, equals);
        const auto named = std::find(gpioRoleNames.begin(), gpioRoleNames.end(), roleName);
        if (named == gpioRoleNames.end())
            refuse("\"" + shown(roleName) + "\" ist keine der Rollen mosi, miso, sck, reset");
        const auto role = static_cast<GpioRole>(named - gpioRoleNames.begin());
        selection_.lines[role] = lineChoice(role, item.substr(equals + 1));
        return role;
    }

    GpioLineChoice lineChoice(GpioRole role, std::string_view line) {
        if (line.find_first_not_of("0123456789") == std::string_view::npos && !line.empty()) {
            const std::optional<std::uint32_t> offset = wholeNumber<std::uint32_t>(line);
            if (!offset)
                refuse(std::string(gpioRoleNames[role]) + ": die Leitungsnummer " + shown(line) +
                       " ist zu gro\xE1");
            return {offset, ""};
        }
        if (!validName(line))
            refuse(std::string(gpioRoleNames[role]) +
                   " braucht eine Leitungsnummer oder einen Leitungsnamen");
        return {std::nullopt, std::string(line)};
    }

    // In German, as the port's refusals, with the form that is expected.
    [[noreturn]] void refuse(const std::string& problem) const {
        throw Refusal({"PELORIN_GPIO=" + shown(text_) + ": " + problem + ".",
                       "Beispiel: gpiochip0:mosi=10,miso=9,sck=11,reset=25",
                       "(eine Leitung als Nummer oder mit ihrem Namen im Kernel, z.B. GPIO10)"});
    }

    const std::string& text_;
    GpioSelection selection_;
};

}  // namespace

GpioSelection parseGpioSelection(const std::string& text) {
    return SelectionParser(text).parse();
}

}  // namespace pelorin
