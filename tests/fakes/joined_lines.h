#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pelorin::testing {

// The lines from first on, each ended by "\n": a refusal's lines as a text.
inline std::string joinedLines(const std::vector<std::string>& lines, std::size_t first = 0) {
    std::string text;
    for (std::size_t index = first; index < lines.size(); ++index) text += lines[index] + "\n";
    return text;
}

}  // namespace pelorin::testing
