#include "os/real_time_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace pelorin {
namespace {

// The local time of day of a few whole seconds, counting how often it is asked for.
class LocalDay : public ::testing::Test {
protected:
    LocalDaySeconds daySeconds{[this](std::time_t second) {
        ++conversions;
        return secondOfDay.at(second);
    }};
    std::map<std::time_t, long> secondOfDay{{1000, 86399}, {1001, 0}, {2000, 10800}, {2001, 7201}};
    int conversions = 0;
};

TEST_F(LocalDay, ConvertsEachWholeSecondOnceAndAddsTheNanoseconds) {
    EXPECT_EQ(daySeconds.at({2000, 0}), 10800.0f);
    EXPECT_EQ(daySeconds.at({2000, 250'000'000}), 10800.25f);
    EXPECT_EQ(daySeconds.at({2000, 500'000'000}), 10800.5f);
    EXPECT_EQ(conversions, 1);
    EXPECT_EQ(daySeconds.at({2001, 0}), 7201.0f);  // summer time ended: an hour back
    EXPECT_EQ(conversions, 2);
}

TEST_F(LocalDay, FallsBackToZeroAtMidnight) {
    EXPECT_EQ(daySeconds.at({1000, 500'000'000}), 86399.5f);
    EXPECT_EQ(daySeconds.at({1001, 125'000'000}), 0.125f);
}

TEST(RealTimeClockReading, IsSecondsSinceLocalMidnight) {
    RealTimeClock clock;
    const float reading = clock.clockSeconds();
    EXPECT_GE(reading, 0.0f);
    EXPECT_LE(reading, 86401.0f);  // a leap second may show as 86400.x
    const long expected = LocalDaySeconds::systemSecondOfDay(std::time(nullptr));
    // The two may lie on either side of midnight.
    const double apart = std::remainder(static_cast<double>(reading) - expected, 86400.0);
    EXPECT_NEAR(apart, 0.0, 2.0);
}

TEST(RealTimeClockReading, GivesTheCalendarTimeWithTheLocalOffset) {
    RealTimeClock clock;
    const WallTime reading = clock.wallTime();
    EXPECT_NEAR(reading.secondsSinceEpoch, static_cast<double>(std::time(nullptr)), 2.0);
    const std::time_t second = static_cast<std::time_t>(reading.secondsSinceEpoch);
    std::tm local{};
    localtime_r(&second, &local);
    EXPECT_EQ(reading.utcOffsetSeconds, local.tm_gmtoff);
}

}  // namespace
}  // namespace pelorin
