#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "links/arduino/firmware_codec.h"

namespace pelorin::testing {

// An answer of pelorin's own firmware as the board sends it: start byte, length, body, check.
inline std::vector<std::uint8_t> answerFrame(const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> frame(3 + body.size() + 1);
    frame[0] = firmware::answerStart;
    frame[1] = static_cast<std::uint8_t>(body.size());
    frame[2] = static_cast<std::uint8_t>(body.size() >> 8);
    std::copy(body.begin(), body.end(), frame.begin() + 3);
    frame.back() = frameCheck(std::span(frame).subspan(1, 2 + body.size()));
    return frame;
}

}  // namespace pelorin::testing
