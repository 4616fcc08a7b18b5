#include "links/usbasp/usbasp_sck.h"

#include <gtest/gtest.h>

#include "isp/crystal_timing.h"

namespace pelorin {
namespace {

// The phases the crystal's pace asks for (8 periods and a quarter more, as the bit-bang link
// keeps them) and the code that keeps them: the fastest whose phase is no shorter.
TEST(UsbaspSck, TheFastestCodeWhosePhaseKeepsThePace) {
    struct Case {
        std::uint64_t phaseNs;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {0, 13, "3 MHz"},          // no limit at all
        {303, 12, "1.5 MHz"},      // 33 MHz: 333 ns
        {417, 11, "750 kHz"},      // 24 MHz: 666 ns
        {666, 11, "750 kHz"},      // exactly the phase of code 11
        {834, 10, "375 kHz"},      // 12 MHz: 1.33 us
        {3334, 8, "93.75 kHz"},    // 3 MHz, the slowest crystal: 5.33 us
        {10'000, 7, "32 kHz"},     // software SPI: 16 us
        {2'000'000, 1, "500 Hz"},  // slower than the slowest code: the slowest
    };
    for (const Case& test : cases) {
        EXPECT_EQ(sckCodeForPhase(test.phaseNs), test.code) << test.phaseNs;
        EXPECT_EQ(sckCodeText(test.code), test.text);
        EXPECT_GE(sckPhaseNsOfCode(test.code) + (test.code == 1 ? test.phaseNs : 0), test.phaseNs);
    }
}

// The firmware's own figures: the SPI unit at 12 MHz / 4 to / 128, the software SPI at
// 3 << (7 - code) ticks of 5.33 us.
TEST(UsbaspSck, PhasesAreTheFirmwaresDividers) {
    EXPECT_EQ(sckPhaseNsOfCode(13), 166u);
    EXPECT_EQ(sckPhaseNsOfCode(8), 5333u);
    EXPECT_EQ(sckPhaseNsOfCode(7), 16'000u);
    EXPECT_EQ(sckPhaseNsOfCode(1), 1'024'000u);
}

// The crystal's pace as the run gives it, for the crystals where the code changes.
TEST(UsbaspSck, CodesOverTheCrystalsTheAt89s52Takes) {
    struct Case {
        std::uint32_t crystalHz;
        int code;
    };
    const Case cases[] = {{3'000'000, 8},   {3'749'000, 8},   {3'760'000, 9},   {7'520'000, 10},
                          {11'059'200, 10}, {14'999'000, 10}, {15'100'000, 11}, {24'000'000, 11},
                          {30'100'000, 12}, {33'000'000, 12}};
    const DevicePart& part = *findDevicePart("at89s52");
    for (const Case& test : cases)
        EXPECT_EQ(sckCodeForPhase(crystalTiming(part, test.crystalHz).sckPhaseNs), test.code)
            << test.crystalHz;
}

}  // namespace
}  // namespace pelorin
