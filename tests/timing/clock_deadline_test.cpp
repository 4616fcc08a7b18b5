#include "timing/clock_deadline.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelorin {
namespace {

struct DeadlineCase {
    const char* description;
    float firstReading;
    float seconds;
    std::vector<float> readings;
    int firstPassingReading;  // index into readings
};

class ClockDeadlineWait : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(ClockDeadlineWait, PassesAtTheFirstReadingBeyondTheEnd) {
    const DeadlineCase& given = GetParam();
    ClockDeadline deadline(given.firstReading, given.seconds);
    int passing = -1;
    for (int index = 0; index < static_cast<int>(given.readings.size()); ++index) {
        if (deadline.passedBy(given.readings[index])) {
            passing = index;
            break;
        }
    }
    EXPECT_EQ(passing, given.firstPassingReading) << given.description;
}

INSTANTIATE_TEST_SUITE_P(
    ClockDeadline, ClockDeadlineWait,
    ::testing::Values(
        DeadlineCase{"the end itself is not past it", 100.0f, 1.0f, {100.5f, 101.0f, 101.25f}, 2},
        DeadlineCase{"a clock standing still never passes", 100.0f, 1.0f, {100.0f, 100.0f}, -1},
        DeadlineCase{"across midnight the readings count as a day later",
                     86399.5f,
                     1.0f,
                     {86399.75f, 0.25f, 0.5f, 0.75f},
                     3},
        DeadlineCase{"a wait that starts in the last seconds of the day ends",
                     86398.0f,
                     5.0f,
                     {86399.0f, 0.0f, 1.0f, 2.0f, 3.0f, 3.5f},
                     5},
        DeadlineCase{"summer time ending: the clock stands still across the hour",
                     10000.0f,
                     2.0f,
                     {10001.0f, 6401.0f, 6401.5f, 6401.75f, 6402.25f},
                     4},
        DeadlineCase{"a small correction back neither ends the wait nor stretches it",
                     50.0f,
                     1.0f,
                     {50.5f, 50.25f, 50.5f, 50.875f},
                     3}));

struct TimeLeftCase {
    const char* description;
    float firstReading;
    std::vector<float> readings;
    long milliseconds;
};

class ClockDeadlineTimeLeft : public ::testing::TestWithParam<TimeLeftCase> {};

// A pause sleeps this long before it reads the clock again.
TEST_P(ClockDeadlineTimeLeft, RunsFromTheLastReadingToTheEnd) {
    const TimeLeftCase& given = GetParam();
    ClockDeadline deadline(given.firstReading, 2.0f);
    for (const float reading : given.readings) ASSERT_FALSE(deadline.passedBy(reading));
    EXPECT_EQ(deadline.timeLeft().count(), given.milliseconds) << given.description;
}

INSTANTIATE_TEST_SUITE_P(
    ClockDeadline, ClockDeadlineTimeLeft,
    ::testing::Values(TimeLeftCase{"before any reading: the whole wait", 100.0f, {}, 2000},
                      TimeLeftCase{"part of the wait gone", 100.0f, {100.5f, 101.25f}, 750},
                      TimeLeftCase{"at the end: one more millisecond", 100.0f, {102.0f}, 1},
                      TimeLeftCase{"across midnight", 86399.5f, {0.25f}, 1250},
                      TimeLeftCase{
                          "the clock set back stood still", 10000.0f, {10001.0f, 6401.0f}, 1000}));

}  // namespace
}  // namespace pelorin
