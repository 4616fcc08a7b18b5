#include "links/arduino/sketch_pacing.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using namespace std::chrono_literals;

std::chrono::nanoseconds byteTimeAt(std::int64_t baudRate) {
    return std::chrono::nanoseconds(10'000'000'000 / baudRate);
}

struct PacingCase {
    const char* name;
    std::int64_t baudRate;
    std::chrono::nanoseconds wait;
    WaitPacing expected;
};

class Pacing : public ::testing::TestWithParam<PacingCase> {};

// From the waited frame's fourth data byte to the next frame's, six bytes and the fillers must
// outlast the sketch's frame and the wait.
TEST_P(Pacing, FillsTheWaitOnTheLineOrHoldsTheNextFrameBack) {
    const WaitPacing pacing = paceWait(byteTimeAt(GetParam().baudRate), GetParam().wait);
    EXPECT_EQ(pacing.holdBack, GetParam().expected.holdBack);
    EXPECT_EQ(pacing.fillerBytes, GetParam().expected.fillerBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Pacing,
    ::testing::Values(
        PacingCase{"NoWait", 115200, 0us, {}},
        // 6 bytes take 3.1 ms, far beyond 300 + 500 us.
        PacingCase{"WriteCycleAt19200", 19200, 500us, {}},
        // 800 us are 4.6 bytes at 57600: the frame's own six bytes cover them.
        PacingCase{"WriteCycleAt57600", 57600, 500us, {}},
        // 800 us are 9.2 bytes at 115200: four more, two syncs.
        PacingCase{"WriteCycleAt115200", 115200, 500us, {.fillerBytes = 4}},
        PacingCase{"LongerWaitAt115200", 115200, 600us, {.fillerBytes = 5}},
        // Six bytes at 230400 take 260 us, less than the sketch's frame: it may lag behind.
        PacingCase{"WriteCycleAt230400", 230400, 500us, {.holdBack = true}},
        // Chip Erase and lock bits are cheaper as one round trip.
        PacingCase{"EraseAt115200", 115200, 625ms, {.holdBack = true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pacing, FillersAreSyncsAndOneVersionQueryForAnOddCount) {
    EXPECT_EQ(fillerCommands(0).size(), 0u);
    const auto four = fillerCommands(4);
    ASSERT_EQ(four.size(), 2u);
    EXPECT_EQ(four[0], (std::vector<std::uint8_t>{0x30, 0x20}));
    EXPECT_EQ(answerBytesOf(four[0]), 0);
    const auto five = fillerCommands(5);
    ASSERT_EQ(five.size(), 2u);
    EXPECT_EQ(five[0], (std::vector<std::uint8_t>{0x41, 0x81, 0x20}));
    EXPECT_EQ(answerBytesOf(five[0]), 1);
    EXPECT_EQ(five[1], (std::vector<std::uint8_t>{0x30, 0x20}));
    // One byte short is made up by a whole sync.
    EXPECT_EQ(fillerCommands(1).size(), 1u);
}

}  // namespace
}  // namespace pelorin
