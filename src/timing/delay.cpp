#include "timing/delay.h"

#include <cstdint>

namespace pelorin {

void delay(Clock& clock, float n) {
    // 64 bits and a double comparison: every count stays exact, and none overflows.
    std::int64_t passes = 0;
    do {
        ++passes;
        clock.clockSeconds();
    } while (static_cast<double>(passes) <= n);
}

}  // namespace pelorin
