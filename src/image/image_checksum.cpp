#include "image/image_checksum.h"

#include <vector>

#include "util/crc32.h"

namespace pelorin {

std::uint32_t programmedCrc32(const MemoryImage& image, int memorySize) {
    constexpr std::uint8_t erased = 0xFF;
    std::vector<std::uint8_t> memory(static_cast<std::size_t>(memorySize), erased);
    for (int address = 0; address < memorySize && address < image.cellCount(); ++address) {
        const auto cell = static_cast<std::size_t>(address);
        if (image.present[cell]) memory[cell] = image.value[cell];
    }
    return crc32(memory);
}

}  // namespace pelorin
