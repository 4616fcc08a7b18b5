#pragma once

// What the programs that serve a part to the tests (simavr/arduino_isp_host,
// usbip/usbip_usbasp) share: their options, and the part they serve.
#include <map>
#include <stdexcept>
#include <string>

#include "links/sim/simulated_part.h"

namespace pelorin::testing {

using HostOptions = std::map<std::string, std::string>;

// The words --NAME=VALUE, over the defaults; anything else throws std::runtime_error.
inline HostOptions hostOptionsOf(int argc, char** argv, HostOptions options) {
    for (int index = 1; index < argc; ++index) {
        const std::string word = argv[index];
        const auto equals = word.find('=');
        if (!word.starts_with("--") || equals == std::string::npos)
            throw std::runtime_error("not an option: " + word);
        options[word.substr(2, equals - 2)] = word.substr(equals + 1);
    }
    return options;
}

// The part named, one that takes four-byte frames as both programmers' firmware does.
inline SimulatedPart fourBytePartNamed(const std::string& name) {
    const auto part = simulatedPartNamed(name);
    if (!part || *part == SimulatedPart::at89s8252)
        throw std::runtime_error("no part with four-byte frames: " + name);
    return *part;
}

}  // namespace pelorin::testing
