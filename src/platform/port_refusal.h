#pragma once

#include <string>
#include <utility>
#include <vector>

#include "errors/refusal.h"

namespace pelorin {

// A name from the environment or the kernel, shown on the screen: no control characters, not
// too long.
inline std::string shownText(const std::string& name) {
    constexpr std::size_t longest = 30;
    std::string shown = name.substr(0, longest);
    for (char& character : shown)
        if (static_cast<unsigned char>(character) < 0x20 || character == 0x7F) character = '?';
    return shown + (name.size() > longest ? "..." : "");
}

// A refusal of the port: the cause and its remedy (German, code page 437, at most 74 columns a
// line), then how to try the program without any hardware at all.
inline Refusal portRefusal(std::vector<std::string> causeAndRemedy) {
    causeAndRemedy.push_back("Ohne Hardware ausprobieren: PELORIN_PORT=sim (simulierte Platine)");
    return Refusal(std::move(causeAndRemedy));
}

}  // namespace pelorin
