#pragma once

#include <algorithm>

#include "image/memory_image.h"
#include "platform/sim/device_settings.h"

namespace pelorin::testing {

// What the device should hold after an erase and a run: the image's bytes, FF elsewhere.
inline FlashMemory erasedAndProgrammed(const MemoryImage& image) {
    FlashMemory memory;
    memory.fill(0xFF);
    for (int address = 0; address < std::min(flashSize, image.cellCount()); ++address)
        if (image.present[address]) memory[address] = image.value[address];
    return memory;
}

}  // namespace pelorin::testing
