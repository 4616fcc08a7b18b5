#include "isp/serial_link.h"

#include <gtest/gtest.h>

#include "isp/link_trace.h"

namespace pelorin {
namespace {

using testing::AccessCountingClock;
using testing::RecordingPort;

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
    std::int16_t value;
    int byteOnTheLine;
};

class ShiftOutByte : public ::testing::TestWithParam<SentValue> {};

TEST_P(ShiftOutByte, WritesThreeDataRegisterValuesPerBitMostSignificantFirst) {
    RecordingPort port;
    AccessCountingClock clock(port);
    shiftOutByte({port, clock, testing::dataRegister, testing::statusRegister, 1.0f},
                 GetParam().value);
    EXPECT_EQ(port.writesTo(testing::dataRegister), writesForByte(GetParam().byteOnTheLine));
    EXPECT_EQ(port.accesses.size(), 24u);
}

INSTANTIATE_TEST_SUITE_P(Values, ShiftOutByte,
                         ::testing::Values(SentValue{0xAC, 0xAC}, SentValue{0, 0x00},
                                           SentValue{255, 0xFF}, SentValue{-1, 0xFF},
                                           SentValue{256, 0x00}, SentValue{257, 0x00},
                                           SentValue{258, 0x00}, SentValue{-256, 0x00},
                                           SentValue{-255, 0x01}, SentValue{-257, 0x00},
                                           SentValue{-32768, 0x00}));

TEST(ShiftOutByte, SendsTheDocumentedRegisterValuesFor0xAC) {
    RecordingPort port;
    AccessCountingClock clock(port);
    shiftOutByte({port, clock, testing::dataRegister, testing::statusRegister, 1.0f}, 0xAC);
    const std::vector<std::uint8_t> expected{5, 13, 5, 4, 12, 4, 5, 13, 5, 4, 12, 4,
                                             5, 13, 5, 5, 13, 5, 4, 12, 4, 4, 12, 4};
    EXPECT_EQ(port.writesTo(testing::dataRegister), expected);
}

TEST(ShiftOutByte, WaitsOneTimeBaseAfterEveryWrite) {
    RecordingPort port;
    AccessCountingClock clock(port);
    // A time base of 2.75 reads the clock floor(2.75) + 1 = 3 times per wait.
    shiftOutByte({port, clock, testing::dataRegister, testing::statusRegister, 2.75f}, 0x5A);
    for (std::size_t access = 0; access < port.accesses.size(); ++access)
        EXPECT_EQ(clock.readingsAfterAccess(access), 3) << "after write " << access;
    EXPECT_EQ(clock.accessesBeforeReading.size(), 24u * 3u);
}

TEST(ByteToBitCells, LeavesTheCellsAsTheyWereForValuesOf256AndAbove) {
    BitCells cells{1, 0, 1, 0, 1, 0, 1, 0};
    byteToBitCells(300, cells);
    EXPECT_EQ(cells, (BitCells{1, 0, 1, 0, 1, 0, 1, 0}));
    byteToBitCells(0x81, cells);
    EXPECT_EQ(cells, (BitCells{1, 0, 0, 0, 0, 0, 0, 1}));
}

struct ReceivedValue {
    const char* name;
    std::vector<std::uint8_t> statusBytes;  // one per bit; the last repeats
    int received;
};

class ShiftInByte : public ::testing::TestWithParam<ReceivedValue> {};

TEST_P(ShiftInByte, TakesStatusBit7InvertedOncePerBit) {
    RecordingPort port;
    const std::vector<std::uint8_t>& status = GetParam().statusBytes;
    port.statusScript.assign(status.begin(), status.end());
    port.statusDefault = status.back();
    AccessCountingClock clock(port);
    EXPECT_EQ(shiftInByte({port, clock, testing::dataRegister, testing::statusRegister, 1.0f}),
              GetParam().received);
}

INSTANTIATE_TEST_SUITE_P(
    StatusPatterns, ShiftInByte,
    ::testing::Values(
        ReceivedValue{"AlwaysFF", {0xFF}, 0x00}, ReceivedValue{"Always00", {0x00}, 0xFF},
        ReceivedValue{"Always7F", {0x7F}, 0xFF}, ReceivedValue{"Always80", {0x80}, 0x00},
        // Only bit 7 counts: the low bits here say the opposite of bit 7.
        ReceivedValue{"ChangingLine", {0x80, 0x7F, 0xFF, 0x80, 0x00, 0x3C, 0x7F, 0xBF}, 0x4E}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShiftInByte, ClocksEightZeroBitsAndReadsTheStatusWhileTheClockIsHigh) {
    RecordingPort port;
    AccessCountingClock clock(port);
    shiftInByte({port, clock, testing::dataRegister, testing::statusRegister, 1.0f});
    using Access = RecordingPort::Access;
    std::vector<Access> expected;
    for (int bit = 0; bit < 8; ++bit) {
        expected.push_back({Access::write, testing::dataRegister, 4});
        expected.push_back({Access::write, testing::dataRegister, 12});
        expected.push_back({Access::read, testing::statusRegister, 0x7F});
        expected.push_back({Access::write, testing::dataRegister, 4});
    }
    EXPECT_EQ(port.accesses, expected);
    // One wait after each write, none between the rising edge's wait and the status read.
    for (std::size_t access = 0; access < port.accesses.size(); ++access)
        EXPECT_EQ(clock.readingsAfterAccess(access),
                  port.accesses[access].kind == Access::write ? 2 : 0)
            << "after access " << access;
}

}  // namespace
}  // namespace pelorin
