// The cost of one data-register write and one status read through the GPIO backend, against
// the link's phase of 10 us. Where no chip can be used (this is the default: driving a board's
// pins unasked would be rude), it measures the backend over a seam that answers at once, so
// the backend's own share shows, and one refused system call on /dev/null, the kernel entry
// that every real write and read pays on top. With PELORIN_GPIO naming free lines of a real
// chip (PELORIN_GPIO=gpiochip0:mosi=10,miso=9,sck=11,reset=25 for the defaults), it measures
// through that chip as well: the lines then toggle for a few seconds.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bench_support.h"
#include "errors/refusal.h"
#include "links/gpio/gpio_line_driver.h"
#include "links/gpio/gpio_selection.h"

namespace {

using namespace pelorin;
using namespace pelorin::bench;

constexpr double phaseSeconds = 10e-6;

// One chip with the Raspberry Pi 4's label whose every call succeeds at once.
class ImmediateGpio : public GpioSystem {
public:
    std::vector<std::string> chipPaths() override { return {"/dev/gpiochip0"}; }
    std::string owningGroup(const std::string&) override { return "gpio"; }
    int open(const std::string&) override { return 3; }
    int chipInfo(int, gpiochip_info& info) override {
        std::snprintf(info.name, sizeof info.name, "gpiochip0");
        std::snprintf(info.label, sizeof info.label, "pinctrl-bcm2711");
        info.lines = 58;
        return 0;
    }
    int lineInfo(int, gpio_v2_line_info&) override { return 0; }
    int requestLines(int, gpio_v2_line_request& request) override {
        request.fd = 4;
        return 0;
    }
    int setValues(int, gpio_v2_line_values&) override { return 0; }
    int getValues(int, gpio_v2_line_values& values) override {
        values.bits ^= values.mask;
        return 0;
    }
    void close(int) override {}
};

// The median over rounds of the seconds per call.
double medianSecondsPerCall(const std::function<void()>& call, long callsPerRound) {
    std::vector<double> rounds;
    for (int round = 0; round < 7; ++round) {
        const auto start = Steady::now();
        for (long index = 0; index < callsPerRound; ++index) call();
        rounds.push_back(secondsSince(start) / static_cast<double>(callsPerRound));
    }
    std::nth_element(rounds.begin(), rounds.begin() + 3, rounds.end());
    return rounds[3];
}

void report(const char* what, double secondsPerCall) {
    std::printf("%-44s %9.1f ns  (%5.2f %% of the 10 us phase)\n", what, secondsPerCall * 1e9,
                100.0 * secondsPerCall / phaseSeconds);
}

void measurePort(LineDriver& port, const char* writeLabel, const char* readLabel,
                 long callsPerRound) {
    IspLines lines{.reset = true};
    report(writeLabel, medianSecondsPerCall(
                           [&] {
                               port.drive(lines);
                               lines.sck = !lines.sck;
                           },
                           callsPerRound));
    volatile bool sink = false;
    report(readLabel, medianSecondsPerCall([&] { sink = port.misoHigh(); }, callsPerRound));
}

// A GPIO value call on a file that is no line request: refused by the kernel at once.
void measureKernelEntry() {
    const int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (file < 0) return;
    gpio_v2_line_values values{0, 1};
    report("refused ioctl on /dev/null (kernel entry)",
           medianSecondsPerCall([&] { ::ioctl(file, GPIO_V2_LINE_SET_VALUES_IOCTL, &values); },
                                1'000'000));
    ::close(file);
}

void measureRealChip(const char* linesText) {
    try {
        GpioLineDriver port(systemGpio(), parseGpioSelection(linesText));
        port.claim({});
        measurePort(port, "drive through the chip", "MISO read through the chip", 200'000);
        port.release();
    } catch (const Refusal& refused) {
        for (const std::string& line : refused.lines())
            std::printf("chip not usable: %s\n", line.c_str());
    }
}

}  // namespace

int main() {
    GpioLineDriver seamPort(std::make_unique<ImmediateGpio>(), GpioSelection{});
    seamPort.claim({});
    measurePort(seamPort, "drive, driver over the seam", "MISO read, driver over the seam",
                10'000'000);
    measureKernelEntry();
    if (const char* linesText = std::getenv("PELORIN_GPIO"))
        measureRealChip(linesText);
    else
        std::printf("no chip measured: PELORIN_GPIO names none\n");
    return 0;
}
