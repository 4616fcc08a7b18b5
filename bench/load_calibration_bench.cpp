// The calibration on a busy machine: with 0, 1, 2 and 4 busy processes per processor, which
// this benchmark starts and ends itself, a five-second calibration and some probes of a stored
// count, each against the calibration on the machine as it was at the start. The goal is a
// ratio within 0.9 to 1.1 for every calibration; the probes' spread is what the check of a
// stored count has to allow for.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "os/real_time_clock.h"
#include "setup/time_base.h"

namespace {

using namespace pelorin;
using namespace pelorin::bench;

// A volatile read is a side effect, so the loop stays a loop.
[[noreturn]] void spin() {
    volatile bool spinning = true;
    while (spinning) {
    }
    _exit(0);
}

// Processes that only spin, until they are killed.
class BusyProcesses {
public:
    explicit BusyProcesses(long count) {
        for (long started = 0; started < count; ++started) {
            const pid_t child = fork();
            if (child == 0) spin();
            if (child > 0) children_.push_back(child);
        }
    }
    ~BusyProcesses() {
        for (const pid_t child : children_) kill(child, SIGKILL);
        for (const pid_t child : children_) waitpid(child, nullptr, 0);
    }

private:
    std::vector<pid_t> children_;
};

struct Spread {
    double lowest;
    double median;
    double highest;
};

Spread probeRatios(RealTimeClock& clock, double idleCount) {
    constexpr int probes = 21;
    std::vector<double> ratios;
    for (int probe = 0; probe < probes; ++probe)
        ratios.push_back(probeCalibrationCount(clock) / idleCount);
    std::sort(ratios.begin(), ratios.end());
    return {ratios.front(), ratios[probes / 2], ratios.back()};
}

}  // namespace

int main() {
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    RealTimeClock clock;
    double idleCount = 0;
    std::printf("%ld processors\n", processors);
    for (const long perProcessor : {0L, 1L, 2L, 4L}) {
        const BusyProcesses busy(perProcessor * processors);
        const RunState state = calibratedState(clock);
        if (perProcessor == 0) idleCount = state.calibrationCount;
        const Spread spread = probeRatios(clock, idleCount);
        std::printf(
            "%ld busy per processor: count %10d, ratio %.3f; probes %.3f / %.3f / %.3f "
            "(lowest / median / highest)\n",
            perProcessor, state.calibrationCount, state.calibrationCount / idleCount, spread.lowest,
            spread.median, spread.highest);
    }
}
