#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "end_to_end/program_run.h"
#include "image/hex_fixtures.h"
#include "image/hex_image.h"
#include "image/memory_image.h"
#include "links/sim/device_line_driver.h"
#include "links/sim/device_settings.h"

namespace pelorin::testing {

// The run directory's count is this machine's, so the device's check of its clock phases stays
// on: the calibrated waits must be long enough for it.
inline Environment deviceSettings(const RunDirectory& directory, Environment extra = {}) {
    extra["PELORIN_SIM_FLASH"] = (directory.path() / "flash.hex").string();
    return extra;
}

inline MemoryImage imageOfHexFile(const std::string& text) {
    TextInput input(text);
    return readHexImage(input);
}

// What the device should hold after an erase and a run: the image's bytes, FF elsewhere.
inline FlashMemory erasedAndProgrammed(const MemoryImage& image) {
    FlashMemory memory = erasedFlash();
    for (int address = 0; address < std::min(flashSize, image.cellCount()); ++address)
        if (image.present[address]) memory[address] = image.value[address];
    return memory;
}

}  // namespace pelorin::testing
