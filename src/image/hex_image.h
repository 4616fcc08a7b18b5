#pragma once

#include "image/memory_image.h"
#include "platform/file_system.h"

namespace pelorin {

// Reads an Intel HEX file whole into a fresh image of cellCount cells. Extended segment and
// extended linear address records set the base for the data records after them; the last
// record for an address wins. A bad record, a data byte whose address lies outside 0 to
// cellCount - 1, a file without any data byte or one without the end-of-file record refuses the
// whole file with HexFileRefused (image/intel_hex.h).
MemoryImage readHexImage(InputFile& file, int cellCount = MemoryImage::defaultCellCount);

}  // namespace pelorin
