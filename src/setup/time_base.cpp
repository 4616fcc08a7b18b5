#include "setup/time_base.h"

namespace pelorin {

void delay(Clock& clock, float n) {
    std::int32_t i = 0;
    do {
        ++i;
        clock.clockSeconds();
    } while (static_cast<float>(i) <= n);
}

void calibrateTimeBase(Console& console, Clock&, RunState& state) {
    state.timeBase = static_cast<float>(state.calibrationCount / 500000.0);
    console.printText("->");
    console.endLine();
}

}  // namespace pelorin
