// Programs a full 8 KB image into the AT89S52 through the USBasp link and the USBasp model on a
// bus that serves one control transfer per millisecond, as a low-speed device's transfers go on
// a real bus, then verifies it in a separate --verify pass. The programming run writes every
// byte and reads it back (two TRANSMITs a byte, each write followed by its write cycle); the
// verify pass reads each byte once. Prints each run's time against the bus's limit, the
// transfers it needed x 1 ms. The goal is at most 1.1 x the limit. Without PELORIN_CRYSTAL (SCK
// 93.75 kHz) and with 12 MHz (375 kHz).

#include <chrono>
#include <cstdio>
#include <optional>

#include "links/usbasp/usbasp_run.h"

namespace {

using namespace pelorin;
using namespace pelorin::testing;
using namespace std::chrono_literals;

constexpr auto transferPace = 1ms;

struct Measured {
    double seconds;
    int transfers;
};

Measured timed(UsbaspBench& bench, const UsbaspRunSetup& setup, MemoryFiles& files) {
    const int before = bench.bus.transfersSubmitted();
    const auto start = std::chrono::steady_clock::now();
    const UsbaspRun run = runOnUsbasp(bench.bus, setup, &files);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (run.status != 0)
        std::printf("run ended with status %d:\n%s", run.status, run.text().c_str());
    return {took.count(), bench.bus.transfersSubmitted() - before};
}

void report(const char* what, const char* clock, const Measured& measured) {
    const double limit = measured.transfers * std::chrono::duration<double>(transferPace).count();
    std::printf("%-8s %-14s %7.2f s  %6d transfers, limit %6.2f s, ratio %.3f\n", what, clock,
                measured.seconds, measured.transfers, limit, measured.seconds / limit);
}

void measure(std::optional<std::uint32_t> crystalHz, const char* clock) {
    UsbaspBench bench(SimulatedPart::at89s52, {}, erasedFlash(), {.transferPace = transferPace},
                      {.crystalHz = crystalHz});
    MemoryFiles files;
    const DevicePart& part = *findDevicePart("at89s52");
    // The part starts erased: no erase, so that the run is the writes and their read-backs.
    const UsbaspRunSetup programming{
        .keys = "nn", .hexFile = fullImageHex(), .part = &part, .crystalHz = crystalHz};
    const Measured programmed = timed(bench, programming, files);
    RunOptions verify;
    verify.operation = Operation::verify;
    const Measured verified = timed(
        bench, {.options = verify, .keys = "n", .part = &part, .crystalHz = crystalHz}, files);
    report("program", clock, programmed);
    report("verify", clock, verified);
    report("both", clock,
           {programmed.seconds + verified.seconds, programmed.transfers + verified.transfers});
}

}  // namespace

int main() {
    measure(std::nullopt, "93.75 kHz");
    measure(12'000'000, "12 MHz, 375 kHz");
    return 0;
}
