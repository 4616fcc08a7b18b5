#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/file_system.h"

namespace pelorin::fuzzing {

// A file whose reads return at most chunkSize bytes, as a pipe or a slow disk may, so that the
// readers' buffer refills fall at every place even in small inputs.
class ChunkedInput : public InputFile {
public:
    ChunkedInput(std::string bytes, std::size_t chunkSize)
        : bytes_(std::move(bytes)), chunkSize_(std::max<std::size_t>(chunkSize, 1)) {}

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

}  // namespace pelorin::fuzzing
