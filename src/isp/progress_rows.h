#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "console/console.h"
#include "image/memory_image.h"

namespace pelorin {

// What a walk does with one present byte: nothing when it passed, else the line that tells.
using ByteCheck =
    std::function<std::optional<std::string>(std::uint16_t address, std::uint8_t value)>;

// The progress rows of a run over the device's memory: a row is the address of its first byte,
// then two upper-case hex digits per byte with nothing between them. A row ends after 32 bytes
// or at the first absent address; rows are not aligned to multiples of 32.
class ProgressRows {
public:
    explicit ProgressRows(Console& console) : console_(console) {}

    // Checks every present byte of the image in address order, showing each that passed; the
    // first that fails ends the walk with its line. Returns whether all passed. A row still
    // open at the end is left open.
    bool walkPresentBytes(const MemoryImage& image, const ByteCheck& check);

    void beginIfClosed(std::uint16_t address);
    void showByte(std::uint8_t value);
    void endIfOpen();
    // Ends the row, open or not, and shows the line on a line of its own.
    void showFailure(const std::string& line);

private:
    Console& console_;
    bool open_ = false;
    int bytes_ = 0;  // shown in the open row
};

}  // namespace pelorin
