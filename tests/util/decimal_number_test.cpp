#include "util/decimal_number.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

struct DecimalCase {
    const char* text;
    std::optional<std::uint64_t> millionths;
};

class ScaledDecimal : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(ScaledDecimal, IsTheNumberInItsSmallestParts) {
    EXPECT_EQ(scaledDecimal(GetParam().text, 6), GetParam().millionths) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScaledDecimal,
    ::testing::Values(DecimalCase{"12", 12'000'000}, DecimalCase{"11.0592", 11'059'200},
                      DecimalCase{"0.5", 500'000}, DecimalCase{"007", 7'000'000},
                      DecimalCase{"0", 0},
                      // Places past the sixth are dropped, not rounded.
                      DecimalCase{"1.23456789", 1'234'567},
                      DecimalCase{"18446744073709.551615", 18'446'744'073'709'551'615u},
                      DecimalCase{"18446744073709.551616", std::nullopt},
                      DecimalCase{"99999999999999999999", std::nullopt},
                      DecimalCase{"", std::nullopt}, DecimalCase{".", std::nullopt},
                      DecimalCase{"12.", std::nullopt}, DecimalCase{".5", std::nullopt},
                      DecimalCase{"11,0592", std::nullopt}, DecimalCase{"-12", std::nullopt},
                      DecimalCase{"+12", std::nullopt}, DecimalCase{"12MHz", std::nullopt},
                      DecimalCase{" 12", std::nullopt}, DecimalCase{"1.2.3", std::nullopt},
                      DecimalCase{"1e6", std::nullopt}));

}  // namespace
}  // namespace pelorin
