#pragma once

#include <map>
#include <optional>
#include <string>

#include "linux/port_backends.h"
#include "linux/settings.h"

namespace pelorin::testing {

// Environment variables by name.
using Variables = std::map<std::string, std::string>;

inline EnvironmentLookup lookupIn(Variables variables) {
    return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

// The AT89S52's codes, which a programmer is told until the signature tells.
inline constexpr PartCodes at89s52Codes{.stk500DeviceCode = 0xE1, .flashBytes = 8192};

// The programmer the settings name, its own variables read from variables.
inline Programmer programmerFor(const Settings& settings, Clock& clock, Variables variables = {}) {
    const EnvironmentLookup lookup = lookupIn(std::move(variables));
    return makeProgrammer({settings, lookup, at89s52Codes, clock});
}

}  // namespace pelorin::testing
