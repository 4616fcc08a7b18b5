// pelorin's own Arduino firmware on simavr's ATmega328P (tests/end_to_end/simavr/), the part's
// model on its pins, the emulation kept on the wall clock: a full 8 KB image erased, written and
// read back byte by byte, then read whole (--read), on the AT89S52 at 12 MHz and on the
// AT89S8252 at its limit (24 MHz, SCK below fosc / 40).
//
// Each run is set against the part's own limit: the time its datasheet allows for the same
// work with nothing in between, SCK at the part's fastest (fosc / 16, for the AT89S8252
// fosc / 40), every frame back to back:
//   program and verify: the erase, then for each byte its write frame, its write cycle and the
//                       read frame of its read-back
//   read:               the frames that carry 8 KB (32 page reads on the AT89S52, a read frame
//                       a byte on the AT89S8252)
// The goals: program and verify at most 1.3 x the limit; --read of 8 KB under 1 s.
#include <cstdio>
#include <optional>

#include "bench_support.h"
#include "end_to_end/sketch_on_simavr.h"
#include "isp/crystal_timing.h"
#include "isp/device_parts.h"
#include "isp/programming_run.h"
#include "isp/reading_run.h"
#include "links/arduino/board_line.h"
#include "links/arduino/board_link.h"
#include "links/arduino/own_firmware.h"
#include "os/real_time_clock.h"

namespace {

using namespace pelorin;
using namespace pelorin::bench;

constexpr int imageBytes = 8192;

struct PartLimit {
    const char* name;
    std::uint32_t crystalHz;
    int frameBits;
    double eraseSeconds;
    double writeSeconds;  // a byte's write cycle
    double readSeconds;   // the frames of a whole 8 KB read
};

// The AT89S52 (1919D): SCK phase 8 tCLCL, tERASE 500 ms, tSWC 64 tCLCL + 400 us; a page read
// is 2 bytes sent and 256 in. The AT89S8252 (0401G): SCK phase 20 tCLCL, the serial erase
// and write as the model times them (16 ms, 2 ms), a read frame 3 bytes.
double phaseSeconds(int clocks, std::uint32_t crystalHz) {
    return clocks / static_cast<double>(crystalHz);
}

PartLimit s52At12() {
    const double bit = 2 * phaseSeconds(8, 12'000'000);
    return {"at89s52", 12'000'000, 32, 0.5, 64.0 / 12e6 + 400e-6, 32 * (2 + 256) * 8 * bit};
}

PartLimit s8252At24() {
    const double bit = 2 * phaseSeconds(20, 24'000'000);
    return {"at89s8252", 24'000'000, 24, 0.016, 0.002, imageBytes * 24 * bit};
}

double programLimit(const PartLimit& limit) {
    const double bit = 2 * phaseSeconds(limit.frameBits == 32 ? 8 : 20, limit.crystalHz);
    return limit.eraseSeconds + imageBytes * (2 * limit.frameBits * bit + limit.writeSeconds);
}

RunState fullImage() {
    RunState state;
    state.eraseAnswer = "J";
    for (int address = 0; address < imageBytes; ++address)
        state.memoryImage.store(static_cast<std::uint16_t>(address),
                                static_cast<std::uint8_t>((address * 7 + 3) & 0xFF));
    return state;
}

void measure(const PartLimit& limit) {
    pelorin::testing::SketchOnSimavr board(
        limit.name, pelorin::testing::SketchBuild::pelorinFirmware, limit.crystalHz);
    std::optional<FoundFirmware> found = findOwnFirmware(board.tty().string());
    if (!found) {
        std::printf("%s: the firmware did not answer\n%s", limit.name, board.log().c_str());
        return;
    }
    BoardLine line(*found->port, found->baudRate);
    BoardLink link(line, board.tty().string());
    const DevicePart& part = *findDevicePart(limit.name);
    const CrystalTiming timing = crystalTiming(part, limit.crystalHz);
    link.useCrystalPace({.sckPhaseNs = timing.sckPhaseNs, .settleNs = timing.settleNs});
    RealTimeClock clock;
    NoDisplay display;
    NoKeys keys;
    Console console(display, keys);
    const DeviceLink device{link, clock, limit.crystalHz};
    const RunState state = fullImage();

    auto start = Steady::now();
    const ProgrammingOutcome outcome = programImage(console, device, part, state);
    link.releaseTarget();
    const double programSeconds = secondsSince(start);
    start = Steady::now();
    const auto read = readDevice(console, device, part);
    link.releaseTarget();
    const double readSeconds = secondsSince(start);

    const double programmingLimit = programLimit(limit);
    std::printf("%-9s %2u MHz  program+verify %6.2f s  limit %6.2f s  ratio %.3f  (goal 1.3)%s\n",
                limit.name, limit.crystalHz / 1'000'000, programSeconds, programmingLimit,
                programSeconds / programmingLimit,
                outcome == ProgrammingOutcome::complete ? "" : "  NOT COMPLETE");
    const bool readEqual = read && std::equal(read->begin(), read->begin() + imageBytes,
                                              state.memoryImage.value.begin());
    std::printf("%-9s %2u MHz  read 8 KB      %6.2f s  limit %6.2f s  ratio %.3f  (goal < 1 s)%s\n",
                limit.name, limit.crystalHz / 1'000'000, readSeconds, limit.readSeconds,
                readSeconds / limit.readSeconds, readEqual ? "" : "  NOT EQUAL");
}

}  // namespace

int main() {
    if (const std::string missing = pelorin::testing::ownFirmwareOnSimavrMissing();
        !missing.empty()) {
        std::printf("own_firmware_bench: not run (%s)\n", missing.c_str());
        return 0;
    }
    measure(s52At12());
    measure(s8252At24());
}
