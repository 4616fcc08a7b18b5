#include "isp/crystal_timing.h"

#include <gtest/gtest.h>

#include <string>

#include "errors/refusal.h"
#include "platform/isp_link.h"

namespace pelorin {
namespace {

const DevicePart& part(const char* name) {
    return *findDevicePart(name);
}

struct TimingCase {
    const char* name;
    const char* part;
    std::uint32_t crystalHz;
    std::uint64_t partsPhaseNs;  // the datasheet's shortest SCK phase, rounded up
    CrystalTiming expected;
};

class CrystalTimings : public ::testing::TestWithParam<TimingCase> {};

TEST_P(CrystalTimings, KeepTheirMarginOverThePartsLimits) {
    const CrystalTiming timing = crystalTiming(part(GetParam().part), GetParam().crystalHz);
    EXPECT_EQ(timing, GetParam().expected);
    EXPECT_GE(timing.sckPhaseNs, GetParam().partsPhaseNs * 5 / 4);
}

// AT89S52: SCK high and low 8 tCLCL, a write cycle of 64 tCLCL + 400 us. AT89S8252: SCK
// below fosc / 40, its write shown by polling.
INSTANTIATE_TEST_SUITE_P(
    Crystals, CrystalTimings,
    ::testing::Values(
        TimingCase{"S52At3MHz", "at89s52", 3'000'000, 2667, {3334, 442'400, 10'000'000}},
        TimingCase{"S52At11MHz", "at89s52", 11'059'200, 724, {905, 426'077, 10'000'000}},
        TimingCase{"S52At12MHz", "at89s52", 12'000'000, 667, {834, 425'600, 10'000'000}},
        TimingCase{"S52At24MHz", "at89s52", 24'000'000, 334, {417, 422'801, 10'000'000}},
        TimingCase{"S52At33MHz", "at89s52", 33'000'000, 243, {304, 422'037, 10'000'000}},
        TimingCase{"S51At33MHz", "at89s51", 33'000'000, 243, {304, 422'037, 10'000'000}},
        TimingCase{"S8252At3MHz", "at89s8252", 3'000'000, 6667, {8334, 0, 10'000'000}},
        TimingCase{"S8252At12MHz", "at89s8252", 12'000'000, 1667, {2084, 0, 10'000'000}},
        TimingCase{"S8252At24MHz", "at89s8252", 24'000'000, 834, {1042, 0, 10'000'000}}),
    [](const auto& info) { return std::string(info.param.name); });

// A setting above the real crystal shortens the SCK phases, which the read-back catches, but
// never the wait after a write: that stays longer than the longest write cycle on any crystal
// the part takes.
TEST(CrystalTiming, NoSettingWaitsLessThanTheSlowestCrystalsWriteCycle) {
    const DevicePart& s52 = part("at89s52");
    const std::uint64_t slowestWriteCycleNs = 64'000'000'000 / s52.lowestCrystalHz + 400'000;
    for (std::uint32_t crystalHz = s52.lowestCrystalHz; crystalHz <= s52.highestCrystalHz;
         crystalHz += 250'000)
        EXPECT_GT(crystalTiming(s52, crystalHz).writeCycleNs, slowestWriteCycleNs) << crystalHz;
}

struct RangeCase {
    const char* name;
    const char* part;
    std::uint32_t crystalHz;
    const char* refusal;   // nullptr: taken
    const char* possible;  // the values the refusal names
};

class CrystalRanges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(CrystalRanges, AreThePartsOwn) {
    const DevicePart& chosen = part(GetParam().part);
    if (!GetParam().refusal) {
        EXPECT_NO_THROW(checkCrystal(chosen, GetParam().crystalHz));
        return;
    }
    try {
        checkCrystal(chosen, GetParam().crystalHz);
        ADD_FAILURE() << "taken";
    } catch (const Refusal& refusal) {
        ASSERT_EQ(refusal.lines().size(), 2u);
        EXPECT_EQ(refusal.lines()[0], GetParam().refusal);
        EXPECT_EQ(refusal.lines()[1], std::string("M\x94gliche Werte: ") + GetParam().possible +
                                          " (MHz), der Quarz der Zielplatine; ohne die "
                                          "Einstellung gilt die Zeitbasis.");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, CrystalRanges,
    ::testing::Values(
        RangeCase{"S52Lowest", "at89s52", 3'000'000, nullptr, nullptr},
        RangeCase{"S52Highest", "at89s52", 33'000'000, nullptr, nullptr},
        RangeCase{"S52BelowLowest", "at89s52", 2'999'999,
                  "PELORIN_CRYSTAL=2.999999 ist f\x81r den AT89S52 ung\x81ltig.", "3 bis 33"},
        RangeCase{"S52AboveHighest", "at89s52", 33'000'001,
                  "PELORIN_CRYSTAL=33.000001 ist f\x81r den AT89S52 ung\x81ltig.", "3 bis 33"},
        RangeCase{"S51Above", "at89s51", 40'000'000,
                  "PELORIN_CRYSTAL=40 ist f\x81r den AT89S51 ung\x81ltig.", "3 bis 33"},
        RangeCase{"S8252Slow", "at89s8252", 1'843'200, nullptr, nullptr},
        RangeCase{"S8252Highest", "at89s8252", 24'000'000, nullptr, nullptr},
        RangeCase{"S8252Above", "at89s8252", 24'576'000,
                  "PELORIN_CRYSTAL=24.576 ist f\x81r den AT89S8252 ung\x81ltig.", "bis 24"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CrystalTiming, MegahertzAreWrittenAsTheSettingTakesThem) {
    EXPECT_EQ(megahertzText(12'000'000), "12");
    EXPECT_EQ(megahertzText(11'059'200), "11.0592");
    EXPECT_EQ(megahertzText(3'000'001), "3.000001");
    EXPECT_EQ(megahertzText(500'000), "0.5");
}

TEST(CrystalTiming, RowTwoNamesTheCrystalThePhaseAndTheWriteWait) {
    EXPECT_EQ(crystalRowText(part("at89s52"), 11'059'200),
              "Quarz 11.0592 MHz (PELORIN_CRYSTAL): SCK-Phase 905 ns, Schreiben 427 \xE6s");
    // The default part shows the end of its writes by polling.
    EXPECT_EQ(crystalRowText(part("at89s8252"), 24'000'000),
              "Quarz 24 MHz (PELORIN_CRYSTAL): SCK-Phase 1042 ns");
}

TEST(CrystalTiming, TheHintNamesTheSettingAsWritten) {
    EXPECT_EQ(crystalHintLine(33'000'000),
              "      Quarz zu hoch eingestellt? PELORIN_CRYSTAL=33 pr\x81"
              "fen oder weglassen.");
}

// A link with clock rates of its own takes the fastest SCK whose phases are still long enough:
// rounded down, so a phase is never shorter than the pace's.
TEST(CrystalPace, HighestSckKeepsEveryPhaseAtLeastThePacesLength) {
    for (const DevicePart& chosen : deviceParts()) {
        for (const std::uint32_t crystalHz : {3'000'000u, 11'059'200u, 12'000'000u, 24'000'000u}) {
            if (crystalHz > chosen.highestCrystalHz) continue;
            const CrystalPace pace{crystalTiming(chosen, crystalHz).sckPhaseNs, 0};
            const std::uint64_t hz = pace.highestSckHz();
            EXPECT_GE(1e9 / (2.0 * static_cast<double>(hz)), static_cast<double>(pace.sckPhaseNs));
            EXPECT_LT(1e9 / (2.0 * static_cast<double>(hz + 1)),
                      static_cast<double>(pace.sckPhaseNs));
        }
    }
    // 12 MHz on the AT89S52: phases of 834 ns, an SCK of 599 520 Hz at most.
    EXPECT_EQ((CrystalPace{834, 0}).highestSckHz(), 599'520u);
}

}  // namespace
}  // namespace pelorin
