#pragma once

#include <string>
#include <vector>

namespace pelorin::testing {

// The lines of a text whose every line ends in CR LF, without their ends; a last line without
// its end is left out.
inline std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

}  // namespace pelorin::testing
