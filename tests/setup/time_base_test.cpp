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
// accumulated rounding), wrapping at midnight. Fails loudly instead of letting a loop hang.
class SteppingClock : public Clock {
public:
    SteppingClock(double start, double step) : start_(start), step_(step) {}
    long readings = 0;
    std::function<void()> onFirstReading;

    float clockSeconds() override {
        if (readings == 0 && onFirstReading) onFirstReading();
        if (++readings > 10'000'000) throw std::runtime_error("the wait does not end");
        return static_cast<float>(std::fmod(start_ + step_ * readings, 86400.0));
    }

private:
    double start_;
    double step_;
};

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

struct StoredCountCase {
    std::int32_t count;
    const char* afterArrow;
    float timeBase;
};

class StoredCount : public Calibration, public ::testing::WithParamInterface<StoredCountCase> {};

TEST_P(StoredCount, IsShownWithItsTimeBaseWithoutMeasuring) {
    testing::ScriptedClock clock;
    state.parameterOk = 1;
    state.calibrationCount = GetParam().count;
    calibrateTimeBase(console, clock, state);
    EXPECT_EQ(clock.readings, 0);
    EXPECT_EQ(row4(), fiftyBlanks + "->" + GetParam().afterArrow);
    EXPECT_EQ(state.calibrationCount, GetParam().count);
    EXPECT_EQ(state.timeBase, GetParam().timeBase);
    EXPECT_EQ(display.last.cursorRow, 5);
    EXPECT_EQ(display.last.cursorColumn, 1);
}

INSTANTIATE_TEST_SUITE_P(TimeBase, StoredCount,
                         ::testing::Values(StoredCountCase{500000, " 500000  1", 1.0f},
                                           StoredCountCase{50000, " 50000  .1", 0.1f},
                                           StoredCountCase{10000, " 10000  .02", 0.02f},
                                           StoredCountCase{0, " 0  0", 0.0f},
                                           StoredCountCase{-500000, "-500000 -1", -1.0f}));

TEST_F(Calibration, MeasuresTheReadingsInFiveSecondsAndBlanksItsMessage) {
    // 10 microseconds a reading: five seconds are 500000 readings, and the first one past the
    // end is counted too.
    SteppingClock clock(1000.0, 0.00001);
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
