#include "setup/time_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "fakes/fake_clock.h"
#include "fakes/fake_keyboard.h"
#include "fakes/headless_display.h"

namespace pelorin {
namespace {

// The time of day advancing by a fixed step per reading, computed afresh each time (no
// accumulated rounding), wrapping at midnight. The program's running time advances by its own
// step per reading: less than the time of day on a busy machine, where the program runs only
// part of the time; 0 for a clock that can't tell it. Fails loudly instead of letting a loop
// hang.
class SteppingClock : public Clock {
public:
    SteppingClock(double start, double step) : SteppingClock(start, step, step) {}
    SteppingClock(double start, double step, double runningStep)
        : start_(start), step_(step), runningStep_(runningStep) {}
    long readings = 0;
    std::function<void()> onFirstReading;

    float clockSeconds() override {
        if (readings == 0 && onFirstReading) onFirstReading();
        if (++readings > 10'000'000) throw std::runtime_error("the wait does not end");
        return static_cast<float>(std::fmod(start_ + step_ * readings, 86400.0));
    }
    std::uint64_t steadyNanoseconds() override { return 0; }
    double runningSeconds() override { return runningStep_ * readings; }
    WallTime wallTime() override { return {}; }

private:
    double start_;
    double step_;
    double runningStep_;
};

// A clock on which the loop makes a reading every 10 microseconds of running, so five seconds
// of running are 500000 readings; the program gets the given share of the processor.
SteppingClock clockWithShare(double share) {
    return SteppingClock(1000.0, 10e-6 / share, 10e-6);
}

class Calibration : public ::testing::Test {
protected:
    Calibration() { console.locate(4, 1); }
    std::string row4() const { return testing::rowText(display.last, 4); }

    testing::HeadlessDisplay display;
    testing::ScriptedKeyboard keyboard;
    Console console{display, keyboard};
    RunState state;
};

const std::string fiftyBlanks(50, ' ');

// The step per reading of a clock on which the loop makes count readings in five seconds.
double calibrationSecondsPer(std::int32_t count) {
    return 5.0 / count;
}

struct StoredCountCase {
    std::int32_t count;
    const char* afterArrow;
    float timeBase;
};

class StoredCount : public Calibration, public ::testing::WithParamInterface<StoredCountCase> {};

// The clock runs as fast as the stored count says: the probe confirms it.
TEST_P(StoredCount, IsShownWithItsTimeBaseAfterAShortProbe) {
    SteppingClock clock(1000.0, calibrationSecondsPer(GetParam().count));
    std::string rowDuringProbe;
    clock.onFirstReading = [&] { rowDuringProbe = row4(); };
    state.parameterOk = true;
    state.calibrationCount = GetParam().count;
    calibrateTimeBase(console, clock, state);
    EXPECT_EQ(rowDuringProbe, "");
    EXPECT_LT(clock.readings, GetParam().count / 50) << "the probe lasts some 50 ms";
    EXPECT_TRUE(state.parameterOk);
    EXPECT_EQ(row4(), fiftyBlanks + "->" + GetParam().afterArrow);
    EXPECT_EQ(state.calibrationCount, GetParam().count);
    EXPECT_EQ(state.timeBase, GetParam().timeBase);
    EXPECT_EQ(display.last.cursorRow, 5);
    EXPECT_EQ(display.last.cursorColumn, 1);
}

INSTANTIATE_TEST_SUITE_P(TimeBase, StoredCount,
                         ::testing::Values(StoredCountCase{500000, " 500000  1", 1.0f},
                                           StoredCountCase{50000, " 50000  .1", 0.1f},
                                           StoredCountCase{10000, " 10000  .02", 0.02f}));

struct ProbeCase {
    std::int32_t storedCount;
    bool kept;
};

class ProbedCount : public Calibration, public ::testing::WithParamInterface<ProbeCase> {};

// The loop makes 500000 readings in five seconds; a stored count more than twice that or more
// than 10 % below it is measured again.
TEST_P(ProbedCount, IsKeptOnlyWhenItFitsHowFastTheLoopRuns) {
    SteppingClock clock = clockWithShare(1.0);
    state.parameterOk = true;
    state.calibrationCount = GetParam().storedCount;
    calibrateTimeBase(console, clock, state);
    if (GetParam().kept) {
        EXPECT_TRUE(state.parameterOk);
        EXPECT_EQ(state.calibrationCount, GetParam().storedCount);
    } else {
        EXPECT_FALSE(state.parameterOk);
        EXPECT_GT(clock.readings, 500000) << "measured for five seconds";
        EXPECT_NEAR(state.calibrationCount, 500000, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(TimeBase, ProbedCount,
                         ::testing::Values(ProbeCase{500000, true}, ProbeCase{990000, true},
                                           ProbeCase{460000, true}, ProbeCase{1010000, false},
                                           ProbeCase{440000, false}, ProbeCase{1, false},
                                           ProbeCase{2147483647, false}, ProbeCase{0, false},
                                           ProbeCase{-500000, false}));

// The program gets only a share of the processor; the count is the same as on an idle machine.
class BusyMachine : public Calibration, public ::testing::WithParamInterface<double> {};

TEST_P(BusyMachine, MeasuresHowFastTheLoopRunsNotHowMuchItRan) {
    SteppingClock clock = clockWithShare(GetParam());
    calibrateTimeBase(console, clock, state);
    EXPECT_NEAR(state.calibrationCount, 500000, 100);
}

TEST_P(BusyMachine, ProbeConfirmsACountMeasuredWhenIdle) {
    SteppingClock clock = clockWithShare(GetParam());
    state.parameterOk = true;
    state.calibrationCount = 500000;
    calibrateTimeBase(console, clock, state);
    EXPECT_TRUE(state.parameterOk);
}

INSTANTIATE_TEST_SUITE_P(TimeBase, BusyMachine, ::testing::Values(1.0, 0.5, 0.25, 0.1, 0.05));

TEST_F(Calibration, MeasuresTheReadingsInFiveSecondsAndBlanksItsMessage) {
    // 10 microseconds a reading: five seconds are 500000 readings, and the first one past the
    // end is counted too. The clock can't tell the running time, so the count is the readings.
    SteppingClock clock(1000.0, 0.00001, 0.0);
    std::string rowDuringMeasurement;
    clock.onFirstReading = [&] { rowDuringMeasurement = row4(); };
    calibrateTimeBase(console, clock, state);

    EXPECT_EQ(rowDuringMeasurement, "       Zeitbasis wird ermittelt: 5 s Z\x84hlen");
    EXPECT_NEAR(state.calibrationCount, 500001, 100);
    // The reading that fixes the end, and the one made while the last counted one is compared.
    EXPECT_EQ(clock.readings, state.calibrationCount + 2);
    EXPECT_EQ(state.timeBase, static_cast<float>(state.calibrationCount / 500000.0));
    EXPECT_EQ(row4().substr(0, 53), fiftyBlanks + "-> ");
}

TEST_F(Calibration, MeasurementThatStartsJustBeforeMidnightEndsAfterFiveSeconds) {
    SteppingClock clock(86398.0, 0.001);
    calibrateTimeBase(console, clock, state);
    EXPECT_NEAR(state.calibrationCount, 5000, 10);
}

TEST_F(Calibration, MeasurementEndsEvenWhenTheClockIsSetBackAnHour) {
    testing::ScriptedClock clock;
    clock.script = {7200.0f, 7201.0f, 3601.0f};
    clock.step = 1.0f;
    calibrateTimeBase(console, clock, state);
    // 7201, 3601 (standing for 7201), 3602 ... 3605 (7205), 3606 (7206, past the end).
    EXPECT_EQ(state.calibrationCount, 7);
}

}  // namespace
}  // namespace pelorin
