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

// A stored count is checked at every start by this much of the same loop: on today's machines
// over a million readings and several of the scheduler's time slices, and not noticed.
constexpr float probeSeconds = 0.05f;

// How far a stored count may lie from the probe's. One that is too large only slows the run
// down by its factor (a wait twice as long harms nothing), so up to twice the probe's is kept.
// One that is too small shortens every wait, and the chip erase wait of 500 ms is all the
// device is given: a count more than 10 % below the probe's is measured again. The probes
// themselves spread by some 4 % around the count, idle or busy
// (bench/load_calibration_bench), so a sound count is not measured again for nothing.
constexpr double largestAbove = 2.0;
constexpr double smallestBelow = 0.9;

struct LoopRun {
    std::int64_t readings;
    double runningSeconds;  // the processor time the thread ran meanwhile
};

// Counts the clock readings up to the first one past the seconds, which is counted too. A pass
// does what a delay pass does: count, read the clock, compare. Each reading is compared while
// the next one is being made, so that, as in a delay pass, no reading waits for a comparison:
// otherwise a calibration pass costs some 5 % more than a delay pass and every delay comes out
// that much short. The one reading made after the last counted one is not counted. The
// deadline also ends a measurement across midnight.
LoopRun runCalibrationLoop(Clock& clock, float seconds) {
    const double runningAtStart = clock.runningSeconds();
    ClockDeadline deadline(clock.clockSeconds(), seconds);
    std::int64_t count = 1;
    float reading = clock.clockSeconds();
    for (float nextReading = clock.clockSeconds(); !deadline.passedBy(reading);
         nextReading = clock.clockSeconds()) {
        ++count;
        reading = nextReading;
    }
    return {count, clock.runningSeconds() - runningAtStart};
}

// The readings the loop makes in five seconds of running. The loop reads the clock only while
// the program has a processor, and on a busy machine it shares one with others: counted against
// the time of day, the count would come out as small as the program's share, every delay that
// much short, and the device driven too fast. Counted against the time the thread ran, the count
// says how fast the loop runs, as the delays need it, however busy the machine is while it is
// measured. A clock that cannot tell the running time is taken to have run all the time.
std::int32_t readingsInFiveSecondsOfRunning(const LoopRun& run, float seconds) {
    const double ran = run.runningSeconds > 0 ? run.runningSeconds : seconds;
    const double readings = static_cast<double>(run.readings) * calibrationSeconds / ran;
    return static_cast<std::int32_t>(
        std::min<double>(readings, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t measureCalibrationCount(Clock& clock) {
    return readingsInFiveSecondsOfRunning(runCalibrationLoop(clock, calibrationSeconds),
                                          calibrationSeconds);
}

// Whether the stored count fits how fast the loop runs now: it may have been measured on
// another machine, edited by hand or measured on a busy machine before the count was taken
// against the running time.
bool probeConfirms(Clock& clock, std::int32_t storedCount) {
    const double probed = probeCalibrationCount(clock);
    return storedCount >= probed * smallestBelow && storedCount <= probed * largestAbove;
}

}  // namespace

std::int32_t probeCalibrationCount(Clock& clock) {
    return readingsInFiveSecondsOfRunning(runCalibrationLoop(clock, probeSeconds), probeSeconds);
}

void calibrateTimeBase(Console& console, Clock& clock, RunState& state) {
    if (state.parameterOk && !probeConfirms(clock, state.calibrationCount))
        state.parameterOk = false;
    if (!state.parameterOk) {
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
