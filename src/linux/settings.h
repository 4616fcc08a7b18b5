#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "errors/refusal.h"

namespace pelorin {

// What the environment sets for every run, whichever programmer: read once at start and handed
// to what needs it. A backend reads its own variables (its row of the backend table) as it is
// made. Every field has an initialiser so that a value can name only the fields it sets.
struct Settings {
    std::string portBackend{};                     // PELORIN_PORT: a backend name, "" the default
    std::string traceFile{};                       // PELORIN_TRACE: "" for no trace
    std::optional<std::string> terminalCommand{};  // PELORIN_TERMINAL: run in place of term.exe
    std::string devicePart{};                      // PELORIN_DEVICE: a part name, "" the default
    std::optional<std::uint32_t> crystalHz{};      // PELORIN_CRYSTAL: the target's crystal

    bool operator==(const Settings&) const = default;
};

// The value of one environment variable, nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// One variable read into Values: how its text changes them (false when the text is not
// understood) and what the refusal says of a text that is not understood and of the texts it
// takes. A variable that is not set, or set to the empty text, leaves them as they are.
template <typename Values>
struct SettingReader {
    const char* name;
    bool (*read)(Values& values, const std::string& text);
    const char* refusedAs;
    const char* possible;
};

// "NAME=VALUE ist unbekannt." and the values it takes, the value shortened and stripped of
// control characters (shownText).
Refusal settingRefusal(const char* name, const std::string& text, const char* refusedAs,
                       const char* possible);

// The values as the variables read in order through lookup change them from start; one whose
// text is not understood raises settingRefusal.
template <typename Values>
Values readVariables(std::span<const SettingReader<Values>> readers,
                     const EnvironmentLookup& lookup, Values start = {}) {
    for (const SettingReader<Values>& reader : readers) {
        const std::optional<std::string> text = lookup(reader.name);
        if (!text || text->empty() || reader.read(start, *text)) continue;
        throw settingRefusal(reader.name, *text, reader.refusedAs, reader.possible);
    }
    return start;
}

template <typename Values>
std::vector<std::string> variableNames(std::span<const SettingReader<Values>> readers) {
    std::vector<std::string> names;
    for (const SettingReader<Values>& reader : readers) names.emplace_back(reader.name);
    return names;
}

// Reads the settings of every run through lookup.
Settings readSettings(const EnvironmentLookup& lookup);

// The names of the variables readSettings reads, in order.
std::vector<std::string> settingNames();

// A decimal MHz with a point and no unit, in Hz: "11.0592". Nothing for 0 and for a text that
// is not such a number.
std::optional<std::uint32_t> crystalHertz(const std::string& text);

}  // namespace pelorin
