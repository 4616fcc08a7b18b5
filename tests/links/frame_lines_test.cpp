#include "links/frame_lines.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelorin {
namespace {

// What the device sees of a frame's phases, by the serial programming waveforms of the
// datasheets (AT89S52 1919D, AT89S8252 0401G): MOSI taken at each rising edge of SCK, where it
// must already have been set in the phase before (tOVSH) and stand through the high phase
// (tSHOX); MISO read by the programmer only while SCK is high, at the end of the high phase,
// since the device changes it after the falling edge.
struct SeenByDevice {
    std::vector<int> bytesIn;  // MOSI at the rising edges, eight bits a byte
    int misoReads = 0;
    int misoReadsAtHighPhaseEnd = 0;
    bool resetHighThroughout = true;
    bool mosiSetBeforeEachRisingEdge = true;
    bool mosiSteadyWhileHigh = true;
    bool endsWithClockLow = false;
};

SeenByDevice seenByDevice(const std::vector<LinePhase>& phases) {
    SeenByDevice seen;
    IspLines before = {.reset = true};
    int bits = 0;
    int byte = 0;
    for (std::size_t index = 0; index < phases.size(); ++index) {
        const IspLines now = phases[index].lines;
        seen.resetHighThroughout &= now.reset;
        if (now.sck && !before.sck) {
            seen.mosiSetBeforeEachRisingEdge &= now.mosi == before.mosi;
            byte = byte * 2 + (now.mosi ? 1 : 0);
            if (++bits == 8) {
                seen.bytesIn.push_back(byte);
                bits = 0;
                byte = 0;
            }
        }
        if (now.sck && before.sck) seen.mosiSteadyWhileHigh &= now.mosi == before.mosi;
        if (phases[index].readMiso) {
            ++seen.misoReads;
            const bool nextFalls = index + 1 < phases.size() && !phases[index + 1].lines.sck;
            seen.misoReadsAtHighPhaseEnd += now.sck && nextFalls ? 1 : 0;
        }
        before = now;
    }
    seen.endsWithClockLow = !phases.empty() && !phases.back().lines.sck;
    return seen;
}

struct FrameCase {
    const char* name;
    std::vector<std::uint8_t> sent;
    std::size_t answerBytes;
    BitShape shape;
    std::size_t phases;  // three a bit on the time base; two and a closing low phase on the pace
};

class FrameLines : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameLines, FollowTheSerialProgrammingWaveform) {
    const FrameCase& frame = GetParam();
    const std::vector<LinePhase> phases =
        frameLinePhases(frame.sent, frame.answerBytes, frame.shape);
    const SeenByDevice seen = seenByDevice(phases);

    std::vector<int> expectedIn(frame.sent.begin(), frame.sent.end());
    expectedIn.resize(frame.sent.size() + frame.answerBytes, 0x00);  // 0 bits during the answer
    EXPECT_EQ(seen.bytesIn, expectedIn);
    EXPECT_EQ(phases.size(), frame.phases);
    EXPECT_TRUE(seen.resetHighThroughout);
    EXPECT_TRUE(seen.mosiSetBeforeEachRisingEdge);
    EXPECT_TRUE(seen.mosiSteadyWhileHigh);
    EXPECT_TRUE(seen.endsWithClockLow);
    EXPECT_EQ(seen.misoReads, static_cast<int>(8 * frame.answerBytes));
    EXPECT_EQ(seen.misoReadsAtHighPhaseEnd, seen.misoReads);
}

INSTANTIATE_TEST_SUITE_P(
    EachLength, FrameLines,
    ::testing::Values(
        // The AT89S8252's Read Code Memory at 934h: 3 bytes, the last the answer.
        FrameCase{"ThreeBytesOnTheTimeBase", {0x49, 0x34}, 1, BitShape::threePhases, 72},
        FrameCase{"ThreeBytesOnThePace", {0x49, 0x34}, 1, BitShape::twoPhases, 49},
        // The AT89S52's Write Program Memory at 934h: 4 bytes, no answer.
        FrameCase{"FourBytesOnTheTimeBase", {0x40, 0x09, 0x34, 0x5A}, 0, BitShape::threePhases, 96},
        FrameCase{"FourBytesOnThePace", {0x40, 0x09, 0x34, 0x5A}, 0, BitShape::twoPhases, 65},
        // Its page read of page 9: the command and page, then 256 bytes answered.
        FrameCase{"PageReadOnThePace", {0x30, 0x09}, 256, BitShape::twoPhases, 2 * 8 * 258 + 1}),
    [](const auto& info) { return std::string(info.param.name); });

// One bit of each level, as the parallel port's data register shows them: MOSI set with SCK
// low, SCK high, SCK low again with MOSI still held; on the pace the next bit's data comes
// with the falling edge.
TEST(FrameLines, OneBitIsDataThenClockHighThenClockLow) {
    const IspLines one{.reset = true, .mosi = true};
    const IspLines oneHigh{.reset = true, .sck = true, .mosi = true};
    const IspLines zero{.reset = true};
    const IspLines zeroHigh{.reset = true, .sck = true};
    const std::vector<LinePhase> timeBase =
        frameLinePhases(std::vector<std::uint8_t>{0x80}, 0, BitShape::threePhases);
    ASSERT_EQ(timeBase.size(), 24u);
    EXPECT_EQ((std::vector<LinePhase>(timeBase.begin(), timeBase.begin() + 6)),
              (std::vector<LinePhase>{{one}, {oneHigh}, {one}, {zero}, {zeroHigh}, {zero}}));
    const std::vector<LinePhase> pace =
        frameLinePhases(std::vector<std::uint8_t>{0x80}, 0, BitShape::twoPhases);
    EXPECT_EQ((std::vector<LinePhase>(pace.begin(), pace.begin() + 4)),
              (std::vector<LinePhase>{{one}, {oneHigh}, {zero}, {zeroHigh}}));
    EXPECT_EQ(pace.back(), LinePhase{zero});
}

}  // namespace
}  // namespace pelorin
