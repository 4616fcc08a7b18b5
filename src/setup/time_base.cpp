#include "setup/time_base.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "console/value_text.h"
#include "timing/clock_deadline.h"

namespace pelorin {
namespace {

// Five seconds in units of 10 microseconds.
constexpr double calibrationUnits = 500000.0;
constexpr float calibrationSeconds = 5.0f;

// Counts the clock readings up to the first one past five seconds, which is counted too. A pass
// does what a delay pass does: count, read the clock, compare. Each reading is compared while
// the next one is being made, so that, as in a delay pass, no reading waits for a comparison:
// otherwise a calibration pass costs some 5 % more than a delay pass and every delay comes out
// that much short. The one reading made after the last counted one is not counted. The
// deadline also ends a measurement across midnight.
std::int32_t measureCalibrationCount(Clock& clock) {
    ClockDeadline deadline(clock.clockSeconds(), calibrationSeconds);
    std::int64_t count = 1;
    float reading = clock.clockSeconds();
    for (float nextReading = clock.clockSeconds(); !deadline.passedBy(reading);
         nextReading = clock.clockSeconds()) {
        ++count;
        reading = nextReading;
    }
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void calibrateTimeBase(Console& console, Clock& clock, RunState& state) {
    if (state.parameterOk == 0) {
        console.tabTo(8);
        console.printText("Zeitbasis wird ermittelt: 5 s Z\x84hlen ");
        state.calibrationCount = measureCalibrationCount(clock);
    }
    console.locate(console.cursorRow(), 1);
    console.tabTo(51);
    console.printText("->");
    printNumber(console, state.calibrationCount);
    state.timeBase = static_cast<float>(state.calibrationCount / calibrationUnits);
    printNumber(console, state.timeBase);
    console.endLine();
}

}  // namespace pelorin
