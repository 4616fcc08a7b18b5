#pragma once

#include <cstdint>
#include <string>

#include "isp/device_parts.h"

namespace pelorin {

// What a part needs of the link on the crystal it runs on (PELORIN_CRYSTAL), with this
// program's margins over the datasheet's limits.
struct CrystalTiming {
    std::uint64_t sckPhaseNs;    // each SCK phase, high and low
    std::uint64_t writeCycleNs;  // after a write frame, before its read-back; 0: it polls
    std::uint64_t settleNs;      // after RST rises, before the first frame

    bool operator==(const CrystalTiming&) const = default;
};

// Each SCK phase lasts a quarter longer than the part's minimum: a setting up to a quarter
// above the real crystal still works, and so does a high phase that a slow rising edge on a
// long cable cuts short. At 12 MHz on the AT89S52 that is 0.83 us in place of 0.67 us.
inline constexpr double sckPhaseMargin = 1.25;
// The write cycle's wait lasts a twentieth longer than its longest time, 64 tCLCL + 400 us. Its
// fixed 400 us dominate: even a setting of 33 MHz waits 1.05 x 401.9 us = 422.0 us, longer than
// the longest write cycle on any crystal of 3 MHz or more (421.3 us), the least margin that
// holds so. So no setting, however wrong, reads a byte back while it is still being written.
inline constexpr double writeCycleMargin = 1.05;
// After RST rises the parts want SCK low for 64 crystal periods (21 us at 3 MHz) before the
// first frame. A target whose program had stopped its oscillator (power-down, which only a
// reset ends) needs it started again first: the datasheets give a clock 10 ms to settle.
inline constexpr std::uint64_t oscillatorSettleNs = 10'000'000;

CrystalTiming crystalTiming(const DevicePart& part, std::uint32_t crystalHz);

// Refuses a crystal outside the part's range, naming PELORIN_CRYSTAL.
void checkCrystal(const DevicePart& part, std::uint32_t crystalHz);

// The frequency in MHz as it is written in the setting: "12", "11.0592".
std::string megahertzText(std::uint32_t crystalHz);

// What row 2 says of the clock the run uses: the crystal, the SCK phase and, where the part
// has one, the wait after each write.
std::string crystalRowText(const DevicePart& part, std::uint32_t crystalHz);

// The line below a failure the setting may have caused: a crystal set above the real one
// makes the SCK phases too short for the part.
std::string crystalHintLine(std::uint32_t crystalHz);

}  // namespace pelorin
