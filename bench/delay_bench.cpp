// How long delay(timeBase x k) lasts after a real calibration, as a ratio to k x 10 us (the goal
// is 0.95 to 1.10 on an idle machine), and what one clock reading costs.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "console/console.h"
#include "os/real_time_clock.h"
#include "run/run_state.h"
#include "setup/time_base.h"

namespace {

using namespace pelorin;
using namespace pelorin::bench;

double nanosecondsPerReading(RealTimeClock& clock) {
    constexpr int readings = 20'000'000;
    const auto start = Steady::now();
    for (int reading = 0; reading < readings; ++reading) clock.clockSeconds();
    return secondsSince(start) * 1e9 / readings;
}

}  // namespace

int main() {
    RealTimeClock clock;
    const RunState state = calibratedState(clock);
    std::printf("calibrationCount %d, timeBase %.3f, %.2f ns a calibration pass\n",
                state.calibrationCount, static_cast<double>(state.timeBase),
                5e9 / state.calibrationCount);
    std::printf("one clock reading: %.1f ns\n", nanosecondsPerReading(clock));

    struct Case {
        int k;
        int repetitions;
    };
    for (const Case& run : {Case{1, 20001}, Case{10, 20001}, Case{10000, 101}, Case{50000, 21}}) {
        const float n = state.timeBase * run.k;
        const double median = medianDelaySeconds(clock, n, run.repetitions);
        std::printf("delay(timeBase x %5d): median %10.2f us, ratio %.3f, %.2f ns a pass\n", run.k,
                    median * 1e6, median / (run.k * 10e-6), median * 1e9 / (std::floor(n) + 1));
    }
}
