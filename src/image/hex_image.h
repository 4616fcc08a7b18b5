#pragma once

#include "image/memory_image.h"
#include "platform/file_system.h"

namespace pelorin {

// Reads an Intel HEX file whole into a fresh image. Extended segment and extended linear address
// records set the base for the data records after them; the last record for an address wins.
// A bad record, or a data byte whose address lies outside 0 to 8200, refuses the whole file
// with HexFileRefused (image/intel_hex.h).
MemoryImage readHexImage(InputFile& file);

}  // namespace pelorin
