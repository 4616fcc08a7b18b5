#include "image/serial_number.h"

#include <limits>

namespace pelorin {

std::uint64_t largestSerialNumber(const SerialNumberPlace& place) {
    if (place.format == SerialFormat::binary && place.length == SerialNumberPlace::longest)
        return std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t base = place.format == SerialFormat::binary ? 256 : 10;
    std::uint64_t limit = 1;
    for (int digit = 0; digit < place.length; ++digit) limit *= base;
    return limit - 1;
}

std::vector<std::uint8_t> serialNumberBytes(const SerialNumberPlace& place, std::uint64_t number) {
    const std::uint64_t base = place.format == SerialFormat::binary ? 256 : 10;
    const std::uint8_t zero = place.format == SerialFormat::binary ? 0 : '0';
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(place.length));
    for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte) {
        *byte = static_cast<std::uint8_t>(zero + number % base);
        number /= base;
    }
    return bytes;
}

void stampSerialNumber(MemoryImage& image, const SerialNumberPlace& place, std::uint64_t number) {
    std::uint16_t address = place.address;
    for (const std::uint8_t byte : serialNumberBytes(place, number)) image.store(address++, byte);
}

std::vector<std::uint16_t> occupiedAddresses(const MemoryImage& image,
                                             const SerialNumberPlace& place) {
    std::vector<std::uint16_t> occupied;
    for (int offset = 0; offset < place.length; ++offset) {
        const int address = place.address + offset;
        if (address < image.cellCount() && image.present[static_cast<std::size_t>(address)])
            occupied.push_back(static_cast<std::uint16_t>(address));
    }
    return occupied;
}

}  // namespace pelorin
