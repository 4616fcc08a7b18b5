#pragma once

#include <cstdint>
#include <string>

namespace pelorin {

// The USBasp's SCK codes (SETISPSCK) on its 12 MHz crystal: 13 to 8 the SPI unit at 3 MHz,
// 1.5 MHz, 750, 375, 187.5 and 93.75 kHz (12 MHz / 4 to / 128); 7 to 1 software SPI from
// 32 kHz down to 500 Hz (3 << (7 - code) ticks of 5.33 us for each phase).
inline constexpr int fastestSckCode = 13;
inline constexpr int slowestSckCode = 1;

// How long each SCK phase, high and low, lasts at the code, rounded down.
std::uint64_t sckPhaseNsOfCode(int code);

// The fastest code whose phases last at least phaseNs; the slowest code where none does.
int sckCodeForPhase(std::uint64_t phaseNs);

// "375 kHz", "1.5 MHz", "500 Hz".
std::string sckCodeText(int code);

}  // namespace pelorin
