#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace pelorin::testing {

// Every byte of the file, or none when it cannot be opened.
inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A file of the source tree, by its path from the top: "examples/blinker.hex".
inline std::string sourceFileBytes(const std::string& relative) {
    return fileBytes(std::filesystem::path(PELORIN_SOURCE_DIR) / relative);
}

}  // namespace pelorin::testing
