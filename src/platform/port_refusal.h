#pragma once

#include <string>
#include <utility>
#include <vector>

#include "errors/refusal.h"

namespace pelorin {

// A refusal of the port: the cause and its remedy (German, code page 437, at most 74 columns a
// line), then how to try the program without any hardware at all.
inline Refusal portRefusal(std::vector<std::string> causeAndRemedy) {
    causeAndRemedy.push_back("Ohne Hardware ausprobieren: PELORIN_PORT=sim (simulierte Platine)");
    return Refusal(std::move(causeAndRemedy));
}

}  // namespace pelorin
