#pragma once

#include <cstdint>

#include "image/memory_image.h"

namespace pelorin {

// The CRC-32 (util/crc32.h) of the memory as the image programs it: memorySize bytes from
// address 0, each the image's byte where it has one and FFh (erased) elsewhere. It is the CRC of
// `srec_cat FILE.hex -intel -fill 0xFF 0 SIZE -o - -binary`, the file's own bytes included, the
// serial number too once it is stamped; cells past the memory do not count.
std::uint32_t programmedCrc32(const MemoryImage& image, int memorySize);

}  // namespace pelorin
