// The simulated device's memory file, which the user names, on any text: it is read or
// refused with FlashFileError, and what is read is written back as a text that reads the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "links/sim/flash_memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelorin;
    FlashMemory memory;
    try {
        memory = flashFromHex(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const FlashFileError&) {
        return 0;
    }
    if (flashFromHex(flashToHex(memory)) != memory) std::abort();
    return 0;
}
