// The ppdev backend through the kernel to the test server of the end-to-end tests (a FUSE
// file with the simulated board behind it), from a process of its own as the program is: the
// cost of one ioctl, then a full 8 KB run with the real PpdevPort, once with instant writes and
// once with the default 2 ms write time, against the nominal wire time as programming_bench
// reckons it. Needs root, /dev/fuse and the right to make a mount namespace.

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "end_to_end/child_process.h"
#include "end_to_end/ppdev_file_server.h"
#include "full_image_run.h"
#include "links/parallel/isp_wiring.h"
#include "links/parallel/parallel_line_driver.h"
#include "links/parallel/ppdev_port.h"

namespace {

using namespace pelorin;
using namespace pelorin::bench;
using testing::inChild;
using testing::PpdevFileServer;

// The system's device files, with the served file in place of /dev/parport0 and the kernel's
// report of LPT1 at 0x378.
class ServedDeviceFiles : public DeviceFiles {
public:
    explicit ServedDeviceFiles(std::string servedFile)
        : system_(systemDeviceFiles()), servedFile_(std::move(servedFile)) {}
    std::string readText(const std::string&) override { return "888\t1912\n"; }
    int openReadWrite(const std::string&) override { return system_->openReadWrite(servedFile_); }
    int control(int descriptor, unsigned long request, void* argument) override {
        return system_->control(descriptor, request, argument);
    }
    void close(int descriptor) override { system_->close(descriptor); }

private:
    std::unique_ptr<DeviceFiles> system_;
    std::string servedFile_;
};

// One request's cost in microseconds over batches of calls: the median batch, and the best,
// which a busy machine disturbs least.
struct IoctlCost {
    double median;
    double best;
};

IoctlCost microsecondsPerIoctl(int file, unsigned long request) {
    constexpr int batches = 21;
    constexpr int perBatch = 10000;
    std::vector<double> costs;
    for (int batch = 0; batch < batches; ++batch) {
        unsigned char value = 0;
        const auto start = Steady::now();
        for (int call = 0; call < perBatch; ++call) ::ioctl(file, request, &value);
        costs.push_back(secondsSince(start) / perBatch * 1e6);
    }
    std::sort(costs.begin(), costs.end());
    return {costs[batches / 2], costs.front()};
}

struct IoctlCosts {
    bool answered;
    IoctlCost writeData;
    IoctlCost readStatus;
};

bool measureIoctlsHere(const char* placement) {
    PpdevFileServer server(FlashMemory{});
    if (!server.failure().empty()) {
        std::printf("no test server: %s\n", server.failure().c_str());
        return false;
    }
    const std::optional<IoctlCosts> costs = inChild<IoctlCosts>([&server] {
        const int file = ::open(server.file().c_str(), O_RDWR | O_CLOEXEC);
        if (file < 0 || ::ioctl(file, PPCLAIM) != 0) return IoctlCosts{};
        const IoctlCosts measured{true, microsecondsPerIoctl(file, PPWDATA),
                                  microsecondsPerIoctl(file, PPRSTATUS)};
        ::ioctl(file, PPRELEASE);
        ::close(file);
        return measured;
    });
    if (!costs || !costs->answered) {
        std::printf("the served file does not answer\n");
        return false;
    }
    std::printf(
        "one ioctl through the kernel to the test server, from another process %s: PPWDATA "
        "%.2f us (best %.2f), PPRSTATUS %.2f us (best %.2f)\n",
        placement, costs->writeData.median, costs->writeData.best, costs->readStatus.median,
        costs->readStatus.best);
    return true;
}

// Where the server's thread and the process that calls it run (both made after the placing):
// both on the processor this one runs on now, which leaves out the wake-up of another
// processor at every call; or wherever the scheduler puts them, as in the end-to-end tests.
struct Placement {
    const char* name;
    bool oneProcessor;
};
constexpr Placement placements[] = {{"on any processor", false}, {"on one processor", true}};

template <typename Work>
auto placed(const Placement& placement, Work work) {
    cpu_set_t original;
    ::sched_getaffinity(0, sizeof original, &original);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(::sched_getcpu(), &one);
    if (placement.oneProcessor) ::sched_setaffinity(0, sizeof one, &one);
    const auto result = work();
    ::sched_setaffinity(0, sizeof original, &original);
    return result;
}

void programFullImage(const Placement& placement, const RunState& state, std::uint64_t writeTimeNs,
                      double waitSeconds) {
    DeviceSettings settings;
    settings.writeTimeNs = writeTimeNs;
    PpdevFileServer server(erasedFlash(), {}, settings);
    const std::optional<FullImageRun> run = inChild<FullImageRun>([&] {
        ParallelLineDriver lines(
            std::make_unique<PpdevPort>(std::make_unique<ServedDeviceFiles>(server.file())),
            ispWiring);
        lines.claim({1, 0x378});
        return runFullImage(lines, state);
    });
    const std::string label = "ppdev " + std::string(placement.name) + ", write time " +
                              std::to_string(writeTimeNs / 1000) + " us";
    if (!run) {
        std::printf("%s: the run did not end\n", label.c_str());
        return;
    }
    reportFullImageRun(label, *run, server.memory(), state, waitSeconds);
}

}  // namespace

int main() {
    for (const Placement& placement : placements)
        if (!placed(placement, [&] { return measureIoctlsHere(placement.name); })) return 1;
    measureBothWriteTimes([](const RunState& state, std::uint64_t writeTimeNs, double waitSeconds) {
        for (const Placement& placement : placements) {
            placed(placement, [&] {
                programFullImage(placement, state, writeTimeNs, waitSeconds);
                return true;
            });
        }
    });
}
