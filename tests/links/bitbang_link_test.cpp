#include "links/bitbang_link.h"

#include <gtest/gtest.h>

#include <vector>

#include "fakes/recording_programmer.h"
#include "links/parallel_register_trace.h"

namespace pelorin {
namespace {

using testing::AccessCountingClock;
using testing::RecordingPort;
using Access = RecordingPort::Access;

// The link on the parallel port's recorded registers, LPT1 at 0378h, with a time base of 1.
class BitBangOnRegisters : public ::testing::Test {
protected:
    BitBangOnRegisters() {
        lines.claim({1, testing::dataRegister});
        port.accesses.clear();
        link.useTimeBase(1.0f);
    }

    void send(std::uint8_t value) {
        FrameExchange frame{.sent = std::span(&value, 1), .answer = {}, .waitAfterUnits = 0.0f};
        link.exchange(std::span(&frame, 1));
    }
    std::uint8_t receive() {
        std::uint8_t answer = 0;
        FrameExchange frame{.sent = {}, .answer = std::span(&answer, 1), .waitAfterUnits = 0.0f};
        link.exchange(std::span(&frame, 1));
        return answer;
    }

    testing::RecordingParallelDriver lines;
    RecordingPort& port = lines.port;
    AccessCountingClock clock{port};
    BitBangLink link{lines, clock};
};

// The three writes of one bit sent: data set with the clock low, clock high, clock low again;
// RST (4) stays high throughout.
std::vector<std::uint8_t> writesForByte(int byteOnTheLine) {
    std::vector<std::uint8_t> writes;
    for (int bit = 7; bit >= 0; --bit) {
        const auto data = static_cast<std::uint8_t>(4 + (byteOnTheLine >> bit & 1));
        writes.insert(writes.end(), {data, static_cast<std::uint8_t>(data + 8), data});
    }
    return writes;
}

struct SentValue {
    std::uint8_t value;
    int byteOnTheLine;
};

class SentByte : public BitBangOnRegisters, public ::testing::WithParamInterface<SentValue> {};

TEST_P(SentByte, WritesThreeDataRegisterValuesPerBitMostSignificantFirst) {
    send(GetParam().value);
    EXPECT_EQ(port.writesTo(testing::dataRegister), writesForByte(GetParam().byteOnTheLine));
    EXPECT_EQ(port.accesses.size(), 24u);
}

INSTANTIATE_TEST_SUITE_P(Values, SentByte,
                         ::testing::Values(SentValue{0xAC, 0xAC}, SentValue{0, 0x00},
                                           SentValue{255, 0xFF}, SentValue{0x01, 0x01},
                                           SentValue{0x80, 0x80}));

TEST_F(BitBangOnRegisters, SendsTheDocumentedRegisterValuesFor0xAC) {
    send(0xAC);
    const std::vector<std::uint8_t> expected{5, 13, 5, 4, 12, 4, 5, 13, 5, 4, 12, 4,
                                             5, 13, 5, 5, 13, 5, 4, 12, 4, 4, 12, 4};
    EXPECT_EQ(port.writesTo(testing::dataRegister), expected);
}

struct ReceivedValue {
    const char* name;
    std::vector<std::uint8_t> statusBytes;  // one per bit; the last repeats
    int received;
};

class ReceivedByte : public BitBangOnRegisters,
                     public ::testing::WithParamInterface<ReceivedValue> {};

TEST_P(ReceivedByte, TakesStatusBit7InvertedOncePerBit) {
    const std::vector<std::uint8_t>& status = GetParam().statusBytes;
    port.statusScript.assign(status.begin(), status.end());
    port.statusDefault = status.back();
    EXPECT_EQ(receive(), GetParam().received);
}

INSTANTIATE_TEST_SUITE_P(
    StatusPatterns, ReceivedByte,
    ::testing::Values(
        ReceivedValue{"AlwaysFF", {0xFF}, 0x00}, ReceivedValue{"Always00", {0x00}, 0xFF},
        ReceivedValue{"Always7F", {0x7F}, 0xFF}, ReceivedValue{"Always80", {0x80}, 0x00},
        // Only bit 7 counts: the low bits here say the opposite of bit 7.
        ReceivedValue{"ChangingLine", {0x80, 0x7F, 0xFF, 0x80, 0x00, 0x3C, 0x7F, 0xBF}, 0x4E}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BitBangOnRegisters, ClocksEightZeroBitsAndReadsTheStatusWhileTheClockIsHigh) {
    receive();
    std::vector<Access> expected;
    for (int bit = 0; bit < 8; ++bit) {
        expected.push_back({Access::write, testing::dataRegister, 4});
        expected.push_back({Access::write, testing::dataRegister, 12});
        expected.push_back({Access::read, testing::statusRegister, 0x7F});
        expected.push_back({Access::write, testing::dataRegister, 4});
    }
    EXPECT_EQ(port.accesses, expected);
}

TEST_F(BitBangOnRegisters, EntersWithAResetPulseAndReleasesWithEveryLineLow) {
    link.enterProgramming();
    link.releaseTarget();
    EXPECT_EQ(port.writesTo(testing::dataRegister), (std::vector<std::uint8_t>{4, 0, 4, 0}));
    // 10, 10 and 10000 units: 11, 11 and 10001 passes of 10 us at a time base of 1, and a few
    // readings of the clock more. The release takes none: after a stop signal every reading
    // raises the stop again.
    const std::uint64_t slack = 3 * clock.steadyStepNs;
    const std::uint64_t lengths[] = {110'000, 110'000, 100'010'000};
    for (std::size_t access = 0; access < 3; ++access) {
        EXPECT_GE(clock.nanosecondsBetween(access, access + 1), lengths[access]);
        EXPECT_LE(clock.nanosecondsBetween(access, access + 1), lengths[access] + slack);
    }
    EXPECT_TRUE(clock.accessesBeforeReading.empty()) << "the time of day is not the link's";
}

// A steady clock that moves only when read or when the driver spends time on an edge.
class DriverClock : public Clock {
public:
    float clockSeconds() override { return 0.0f; }
    std::uint64_t steadyNanoseconds() override { return nowNs += readingNs; }
    double runningSeconds() override { return 0.0; }
    WallTime wallTime() override { return {}; }

    std::uint64_t nowNs = 0;
    std::uint64_t readingNs = 10;
};

// Lines whose every edge costs the driver costNs, spent before the line changes when
// lateNs says so (the call held up on its way); notes when each line changed.
class SlowLines : public LineDriver {
public:
    explicit SlowLines(DriverClock& clock) : clock_(clock) {}
    void claim(const PortPlace&) override {}
    void drive(IspLines lines) override {
        const std::uint64_t late = lateNs.empty() ? 0 : lateNs.front();
        if (!lateNs.empty()) lateNs.erase(lateNs.begin());
        clock_.nowNs += late;
        edgesNs.push_back(clock_.nowNs);
        driven.push_back(lines);
        clock_.nowNs += costsNs.empty() ? costNs : costsNs[(driven.size() - 1) % costsNs.size()];
    }
    bool misoHigh() override { return true; }

    std::vector<std::uint64_t> edgesNs;
    std::vector<IspLines> driven;
    std::uint64_t costNs = 0;
    std::vector<std::uint64_t> costsNs;  // in place of costNs, the calls' in turn
    std::vector<std::uint64_t> lateNs;   // for the calls in order

private:
    DriverClock& clock_;
};

struct PhaseCase {
    const char* name;
    float timeBase;
    std::uint64_t costNs;
    std::uint64_t phaseNs;  // from one edge to the next
};

class Phases : public ::testing::TestWithParam<PhaseCase> {};

// Each phase ends at the edge that began it plus its length: the driver's cost is part of it
// unless it is longer than the phase.
TEST_P(Phases, EndAtTheirEdgePlusTheirLengthWhateverTheDriverSpends) {
    DriverClock clock;
    SlowLines lines(clock);
    lines.costNs = GetParam().costNs;
    BitBangLink link(lines, clock);
    link.useTimeBase(GetParam().timeBase);
    const std::uint8_t value = 0x5A;
    FrameExchange frame{.sent = std::span(&value, 1), .answer = {}, .waitAfterUnits = 0.0f};
    link.exchange(std::span(&frame, 1));

    ASSERT_EQ(lines.edgesNs.size(), 24u);
    // The first call's cost is not known yet, so it lengthens the first phase.
    for (std::size_t edge = 2; edge < lines.edgesNs.size(); ++edge) {
        const std::uint64_t phase = lines.edgesNs[edge] - lines.edgesNs[edge - 1];
        EXPECT_GE(phase, GetParam().phaseNs) << "edge " << edge;
        // The loop notices the end within one reading; each edge reads before and after.
        EXPECT_LE(phase, GetParam().phaseNs + 3 * clock.readingNs) << "edge " << edge;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, Phases,
    ::testing::Values(
        // floor(1 x 2.75) + 1 = 3 passes of 10 us / 2.75: what delay took for a time base.
        PhaseCase{"FreeDriver", 2.75f, 0, 10'910},
        PhaseCase{"IoctlOfFourMicroseconds", 2.75f, 4'000, 10'910},
        PhaseCase{"DriverSlowerThanThePhase", 2.75f, 15'000, 15'000}),
    [](const auto& info) { return std::string(info.param.name); });

// A port whose every call outlasts a phase, each by another length (the ppdev file served
// through FUSE, 40 to 97 us a call): the player adds nothing, each phase is the call.
TEST(BitBangPhases, OnADriverSlowerThanAPhaseEachPhaseIsTheCall) {
    DriverClock clock;
    SlowLines lines(clock);
    lines.costsNs = {40'000, 97'000, 55'000};
    BitBangLink link(lines, clock);
    link.useTimeBase(2.75f);  // phases of 10.9 us
    const std::uint8_t value = 0x5A;
    FrameExchange frame{.sent = std::span(&value, 1), .answer = {}, .waitAfterUnits = 0.0f};
    link.exchange(std::span(&frame, 1));

    ASSERT_EQ(lines.edgesNs.size(), 24u);
    for (std::size_t edge = 2; edge < lines.edgesNs.size(); ++edge) {
        const std::uint64_t call = lines.costsNs[(edge - 1) % lines.costsNs.size()];
        const std::uint64_t phase = lines.edgesNs[edge] - lines.edgesNs[edge - 1];
        EXPECT_GE(phase, call) << "edge " << edge;
        EXPECT_LE(phase, call + 3 * clock.readingNs) << "edge " << edge;
    }
}

// A call that took longer than the driver's least (preempted before its line changed) makes
// its phase no shorter on the line.
TEST(BitBangPhases, CallHeldUpBeforeItsLineChangedStillGivesAFullPhase) {
    DriverClock clock;
    SlowLines lines(clock);
    lines.costNs = 1'000;
    lines.lateNs = {0, 0, 0, 0, 50'000};
    BitBangLink link(lines, clock);
    link.useTimeBase(1.0f);
    const std::uint8_t value = 0xFF;
    FrameExchange frame{.sent = std::span(&value, 1), .answer = {}, .waitAfterUnits = 0.0f};
    link.exchange(std::span(&frame, 1));

    const std::uint64_t phaseAfterTheLateEdge = lines.edgesNs[5] - lines.edgesNs[4];
    EXPECT_GE(phaseAfterTheLateEdge, 20'000u);
}

struct CrystalPhaseCase {
    const char* name;
    std::uint64_t phaseNs;
    std::uint64_t costNs;
    std::uint64_t expectedNs;  // from one edge to the next
};

class CrystalPacePhases : public ::testing::TestWithParam<CrystalPhaseCase> {};

// Two phases a bit, the data changing with the falling edge, and one falling edge to end the
// frame; each phase as long as the pace says, or as the driver takes where it is slower.
TEST_P(CrystalPacePhases, AreTwoABitOfTheirOwnLengthOrTheDriversPace) {
    DriverClock clock;
    SlowLines lines(clock);
    lines.costNs = GetParam().costNs;
    BitBangLink link(lines, clock);
    link.useTimeBase(2.75f);
    link.useCrystalPace({.sckPhaseNs = GetParam().phaseNs, .settleNs = 10'000'000});
    const std::uint8_t value = 0x5A;
    std::uint8_t answer = 0;
    FrameExchange frame{.sent = std::span(&value, 1), .answer = std::span(&answer, 1)};
    link.exchange(std::span(&frame, 1));

    std::vector<IspLines> expected;
    for (int bit = 7; bit >= 0; --bit) {
        const bool mosi = (0x5A >> bit & 1) != 0;
        expected.push_back({.reset = true, .sck = false, .mosi = mosi});
        expected.push_back({.reset = true, .sck = true, .mosi = mosi});
    }
    for (int bit = 0; bit < 8; ++bit) {
        expected.push_back({.reset = true});
        expected.push_back({.reset = true, .sck = true});
    }
    expected.push_back({.reset = true});
    EXPECT_EQ(lines.driven, expected);
    // The first call's cost is not known yet, so it lengthens the first phase.
    for (std::size_t edge = 2; edge < lines.edgesNs.size(); ++edge) {
        const std::uint64_t phase = lines.edgesNs[edge] - lines.edgesNs[edge - 1];
        EXPECT_GE(phase, GetParam().expectedNs) << "edge " << edge;
        EXPECT_LE(phase, GetParam().expectedNs + 3 * clock.readingNs) << "edge " << edge;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, CrystalPacePhases,
    ::testing::Values(CrystalPhaseCase{"At12MHz", 834, 0, 834},
                      CrystalPhaseCase{"At33MHz", 304, 0, 304},
                      CrystalPhaseCase{"IoctlShorterThanThePhase", 834, 500, 834},
                      // A ppdev ioctl of 2 us: the run goes at the driver's pace.
                      CrystalPhaseCase{"IoctlLongerThanThePhase", 834, 2'000, 2'000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CrystalPace, SettlesForItsTimeAfterResetAndTheWaitAfterAFrameFollowsItsLastPhase) {
    DriverClock clock;
    SlowLines lines(clock);
    BitBangLink link(lines, clock);
    link.useTimeBase(1.0f);
    link.useCrystalPace({.sckPhaseNs = 834, .settleNs = 10'000'000});
    link.enterProgramming();
    const std::uint8_t value = 0x40;
    FrameExchange frame{.sent = std::span(&value, 1), .answer = {}, .waitAfterUnits = 44.6f};
    link.exchange(std::span(&frame, 1));
    link.releaseTarget();

    ASSERT_EQ(lines.edgesNs.size(), 3u + 16u + 1u + 1u);
    // The reset pulse keeps its time-base phases; the settle time is the pace's.
    EXPECT_GE(lines.edgesNs[3] - lines.edgesNs[2], 10'000'000u);
    EXPECT_LE(lines.edgesNs[3] - lines.edgesNs[2], 10'000'000u + 3 * clock.readingNs);
    // The frame's closing phase, then 44.6 units: 45 passes of 10 us at a time base of 1.
    const std::uint64_t afterFrame = lines.edgesNs[20] - lines.edgesNs[19];
    EXPECT_GE(afterFrame, 834u + 450'000u);
    EXPECT_LE(afterFrame, 834u + 450'000u + 3 * clock.readingNs);
}

TEST(CrystalPace, ACallHeldUpBeforeItsLineChangedShortensNoPhase) {
    DriverClock clock;
    SlowLines lines(clock);
    lines.costNs = 100;
    lines.lateNs = {0, 0, 0, 0, 0, 0, 5'000};
    BitBangLink link(lines, clock);
    link.useCrystalPace({.sckPhaseNs = 834, .settleNs = 10'000'000});
    const std::uint8_t value = 0xA5;
    FrameExchange frame{.sent = std::span(&value, 1), .answer = {}};
    link.exchange(std::span(&frame, 1));
    for (std::size_t edge = 1; edge < lines.edgesNs.size(); ++edge)
        EXPECT_GE(lines.edgesNs[edge] - lines.edgesNs[edge - 1], 834u) << "edge " << edge;
}

TEST(BitBangWaits, WaitAfterAFrameFollowsItsLastPhaseAndNoneMeansNone) {
    DriverClock clock;
    SlowLines lines(clock);
    BitBangLink link(lines, clock);
    link.useTimeBase(1.0f);
    const std::uint8_t values[] = {0xAC, 0x53};
    std::array<FrameExchange, 2> frames{
        FrameExchange{.sent = std::span(values, 1), .answer = {}, .waitAfterUnits = 50.0f},
        FrameExchange{.sent = std::span(values + 1, 1), .answer = {}, .waitAfterUnits = 0.0f}};
    link.exchange(frames);
    link.releaseTarget();

    ASSERT_EQ(lines.driven.size(), 49u);
    // The first frame's last phase (2 passes) and the wait of 50 units (51 passes).
    const std::uint64_t afterFirst = lines.edgesNs[24] - lines.edgesNs[23];
    EXPECT_GE(afterFirst, 530'000u);
    EXPECT_LE(afterFirst, 530'000u + 2 * clock.readingNs);
    // The second frame's last phase alone, then every line low.
    const std::uint64_t afterSecond = lines.edgesNs[48] - lines.edgesNs[47];
    EXPECT_GE(afterSecond, 20'000u);
    EXPECT_LE(afterSecond, 20'000u + 2 * clock.readingNs);
    EXPECT_EQ(lines.driven.back(), linesLow);
}

}  // namespace
}  // namespace pelorin
