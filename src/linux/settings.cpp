#include "linux/settings.h"

#include <limits>

#include "platform/port_refusal.h"
#include "util/decimal_number.h"

namespace pelorin {
namespace {

bool readPortBackend(Settings& settings, const std::string& text) {
    settings.portBackend = text;  // an unknown name is refused when the port is first used
    return true;
}

bool readTraceFile(Settings& settings, const std::string& text) {
    settings.traceFile = text;
    return true;
}

bool readTerminalCommand(Settings& settings, const std::string& text) {
    settings.terminalCommand = text;
    return true;
}

// The part is checked against the parts table when the run starts.
bool readDevicePart(Settings& settings, const std::string& text) {
    settings.devicePart = text;
    return true;
}

// Whether the part takes the crystal is checked where the part is known.
bool readCrystal(Settings& settings, const std::string& text) {
    settings.crystalHz = crystalHertz(text);
    return settings.crystalHz.has_value();
}

// The readers that take every text leave the refusal's words empty.
constexpr SettingReader<Settings> settingReaders[] = {
    {"PELORIN_PORT", readPortBackend, "", ""},
    {"PELORIN_TRACE", readTraceFile, "", ""},
    {"PELORIN_TERMINAL", readTerminalCommand, "", ""},
    {"PELORIN_DEVICE", readDevicePart, "", ""},
    {"PELORIN_CRYSTAL", readCrystal, "ung\x81ltig",
     "der Quarz des Zielsystems in MHz, mit Dezimalpunkt und ohne Einheit: 11.0592, 12, 24"},
};

}  // namespace

Refusal settingRefusal(const char* name, const std::string& text, const char* refusedAs,
                       const char* possible) {
    return Refusal({std::string(name) + "=" + shownText(text) + " ist " + refusedAs + ".",
                    "M\x94gliche Werte: " + std::string(possible) + "."});
}

Settings readSettings(const EnvironmentLookup& lookup) {
    return readVariables<Settings>(settingReaders, lookup);
}

std::vector<std::string> settingNames() {
    return variableNames<Settings>(settingReaders);
}

std::optional<std::uint32_t> crystalHertz(const std::string& text) {
    constexpr int hertzPlaces = 6;
    const std::optional<std::uint64_t> hertz = scaledDecimal(text, hertzPlaces);
    if (!hertz || *hertz == 0 || *hertz > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(*hertz);
}

}  // namespace pelorin
