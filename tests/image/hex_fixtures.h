#pragma once

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "image/memory_image.h"
#include "platform/file_system.h"

namespace pelorin::testing {

// A file's bytes handed out at most chunkSize at a time, so that a line end can be split
// between two reads.
class TextInput : public InputFile {
public:
    explicit TextInput(std::string bytes, std::size_t chunkSize = 4096)
        : bytes_(std::move(bytes)), chunkSize_(chunkSize) {}
    std::size_t read(char* buffer, std::size_t size) override {
        const std::size_t count = std::min({size, chunkSize_, bytes_.size() - position_});
        std::copy_n(bytes_.data() + position_, count, buffer);
        position_ += count;
        return count;
    }

private:
    std::string bytes_;
    std::size_t chunkSize_;
    std::size_t position_ = 0;
};

inline std::string fixtureText(const std::string& name) {
    const std::string path = std::string(PELORIN_SOURCE_DIR) + "/tests/image/fixtures/" + name;
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("missing fixture " + path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The image in a hex dump made by srec_cat (-hex-dump): "AAAAAAAA: " and sixteen places of
// three characters, two digits for a byte that is there and blanks for one that is not.
inline MemoryImage imageOfHexDump(const std::string& dump) {
    MemoryImage image;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        const int lineAddress = std::stoi(line.substr(0, 8), nullptr, 16);
        for (int place = 0; place < 16; ++place) {
            const std::string digits = line.substr(10 + 3 * place, 2);
            if (digits != "  ")
                image.store(static_cast<std::uint16_t>(lineAddress + place),
                            static_cast<std::uint8_t>(std::stoi(digits, nullptr, 16)));
        }
    }
    return image;
}

}  // namespace pelorin::testing
