#include "links/parallel/isp_wiring.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

// The data register values of the board as it has always been driven: every one the link, the
// reset pulse and the simulated board's shifter know.
struct DataValue {
    const char* lines;
    std::uint8_t value;
    bool reset, sck, mosi;
};

class DataValues : public ::testing::TestWithParam<DataValue> {};

TEST_P(DataValues, AreTheLinesWhereTheBoardHasThem) {
    const DataValue& expected = GetParam();
    const IspLines lines{.reset = expected.reset, .sck = expected.sck, .mosi = expected.mosi};
    EXPECT_EQ(ispWiring.dataRegister(lines), expected.value);
}

INSTANTIATE_TEST_SUITE_P(Board, DataValues,
                         ::testing::Values(DataValue{"AllLow", 0, false, false, false},
                                           DataValue{"Reset", 4, true, false, false},
                                           DataValue{"ResetMosi", 5, true, false, true},
                                           DataValue{"ResetSck", 12, true, true, false},
                                           DataValue{"ResetSckMosi", 13, true, true, true}),
                         [](const auto& info) { return std::string(info.param.lines); });

struct StatusValue {
    const char* name;
    std::uint8_t status;
    bool misoHigh;
};

class StatusValues : public ::testing::TestWithParam<StatusValue> {};

TEST_P(StatusValues, GiveMisoFromBit7Inverted) {
    EXPECT_EQ(ispWiring.misoHigh(GetParam().status), GetParam().misoHigh);
}

INSTANTIATE_TEST_SUITE_P(Board, StatusValues,
                         ::testing::Values(StatusValue{"AllClear", 0x00, true},
                                           StatusValue{"OnlyBit7", 0x80, false},
                                           StatusValue{"AllButBit7", 0x7F, true},
                                           StatusValue{"AllSet", 0xFF, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IspWiring, ShowsALevelOfMisoAsTheStatusRegisterReadsIt) {
    EXPECT_EQ(ispWiring.misoStatus(true), 0x00);
    EXPECT_EQ(ispWiring.misoStatus(false), 0x80);
    for (bool high : {false, true}) EXPECT_EQ(ispWiring.misoHigh(ispWiring.misoStatus(high)), high);
}

}  // namespace
}  // namespace pelorin
