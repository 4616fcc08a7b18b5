// Programs a full 8 KB image into the AT89S52 through the ArduinoISP link and a double of the
// sketch behind a pseudo-terminal, at 19200 baud (the sketch's) and 115200 (rebuilt): the
// programming run writes every byte and reads it back. The double passes bytes at the rate, as
// a serial line does, runs the sketch's SPI frame at its 125 kHz and the part's write cycle.
// Prints the elapsed time against the serial line's limit, the bytes sent x 10 / baud: once for
// every byte the link sent (syncs that make up a write cycle on the line included) and once for
// the universal instructions alone (12 bytes a byte). The goal is at most 1.15 x the limit. A
// separate --verify pass over the same image is timed as well, and a --read of the whole
// memory, which goes through the sketch's page read: its limit is the bytes the sketch answers
// (two a code byte) x 10 / baud, with a goal of at most 1.1 x.

#include <algorithm>
#include <cstdio>

#include "bench_support.h"
#include "isp/programming_run.h"
#include "isp/reading_run.h"
#include "links/arduino/arduino_link.h"
#include "links/arduino/sketch_double.h"
#include "os/real_time_clock.h"

namespace {

using namespace pelorin;
using namespace pelorin::bench;

constexpr int imageBytes = 8192;
constexpr int instructionBytes = 6;

RunState fullImage() {
    RunState state;
    state.eraseAnswer = "N";  // the part starts erased
    for (int address = 0; address < imageBytes; ++address)
        state.memoryImage.store(static_cast<std::uint16_t>(address),
                                static_cast<std::uint8_t>((address * 7 + 3) & 0xFF));
    return state;
}

void report(const char* what, std::uint32_t baudRate, double seconds, std::uint64_t bytesSent,
            std::uint64_t instructionBytesSent) {
    const double lineLimit = static_cast<double>(bytesSent) * 10.0 / baudRate;
    const double instructionLimit = static_cast<double>(instructionBytesSent) * 10.0 / baudRate;
    std::printf(
        "%6u baud %-9s %7.2f s  sent %6llu bytes, limit %6.2f s, ratio %.3f;"
        " instructions alone %6.2f s, ratio %.3f\n",
        baudRate, what, seconds, static_cast<unsigned long long>(bytesSent), lineLimit,
        seconds / lineLimit, instructionLimit, seconds / instructionLimit);
}

void measure(std::uint32_t baudRate) {
    testing::SketchDouble sketch(
        {.device = {.part = SimulatedPart::at89s52}, .baudRate = baudRate});
    ArduinoSketch arduino(sketch.devicePath(), baudRate, {});
    arduino.open();
    ArduinoLink link(arduino);
    RealTimeClock clock;
    NoDisplay display;
    NoKeys keys;
    Console console(display, keys);
    const DevicePart& part = *findDevicePart("at89s52");
    const RunState state = fullImage();
    const DeviceLink device{link, clock};

    std::uint64_t before = sketch.bytesReceived();
    auto start = Steady::now();
    const ProgrammingOutcome outcome = programImage(console, device, part, state);
    link.releaseTarget();
    double seconds = secondsSince(start);
    // Entering: Programming Enable, lock bits, three signature bytes; then a write and a read
    // for every byte.
    report("program", baudRate, seconds, sketch.bytesReceived() - before,
           static_cast<std::uint64_t>(5 + 2 * imageBytes) * instructionBytes);
    if (outcome != ProgrammingOutcome::complete || sketch.memory() != [&] {
            FlashMemory expected = erasedFlash();
            for (int address = 0; address < imageBytes; ++address)
                expected[address] = state.memoryImage.value[address];
            return expected;
        }())
        std::printf("  the part does not hold the image\n");

    before = sketch.bytesReceived();
    start = Steady::now();
    const ComparisonOutcome compared = compareImage(console, device, part, state);
    link.releaseTarget();
    seconds = secondsSince(start);
    report("verify", baudRate, seconds, sketch.bytesReceived() - before,
           static_cast<std::uint64_t>(5 + imageBytes) * instructionBytes);
    if (compared != ComparisonOutcome::equal) std::printf("  the comparison found a difference\n");

    const std::uint64_t answeredBefore = sketch.bytesSent();
    start = Steady::now();
    const std::optional<std::vector<std::uint8_t>> memory = readDevice(console, device, part);
    link.releaseTarget();
    seconds = secondsSince(start);
    const double answeredLimit =
        static_cast<double>(sketch.bytesSent() - answeredBefore) * 10.0 / baudRate;
    std::printf("%6u baud %-9s %7.2f s  answered %6llu bytes, limit %6.2f s, ratio %.3f\n",
                baudRate, "read", seconds,
                static_cast<unsigned long long>(sketch.bytesSent() - answeredBefore), answeredLimit,
                seconds / answeredLimit);
    if (!memory || !std::equal(memory->begin(), memory->end(), sketch.memory().begin()))
        std::printf("  the memory read is not the part's\n");
}

}  // namespace

int main() {
    for (const std::uint32_t baudRate : {115200u, 19200u}) measure(baudRate);
}
