#include "timing/delay.h"

#include <gtest/gtest.h>

#include "fakes/fake_clock.h"

namespace pelorin {
namespace {

struct DelayCase {
    float n;
    long readings;
};

class DelayReadings : public ::testing::TestWithParam<DelayCase> {};

TEST_P(DelayReadings, ReadsTheClockFloorOfNPlusOneTimesAndOnceBelowOne) {
    testing::ScriptedClock clock;
    delay(clock, GetParam().n);
    EXPECT_EQ(clock.readings, GetParam().readings) << GetParam().n;
}

INSTANTIATE_TEST_SUITE_P(Delay, DelayReadings,
                         ::testing::Values(DelayCase{0.5f, 1}, DelayCase{1.0f, 2},
                                           DelayCase{2.46912f, 3}, DelayCase{-3.0f, 1},
                                           DelayCase{0.0f, 1}, DelayCase{270.5f, 271},
                                           // A float counter would stop counting here.
                                           DelayCase{16777216.0f, 16777217}));

}  // namespace
}  // namespace pelorin
