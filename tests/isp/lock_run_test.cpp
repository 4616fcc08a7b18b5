#include "isp/lock_run.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "isp/device_commands.h"
#include "isp/simulated_target_run.h"

namespace pelorin {
namespace {

// Each part's lock frames set on its own simulated model the lock bits that the mode means,
// and the one line says what was set. The clock advances 1 us per reading and the time base
// is 10 readings, so a wait lasts what it says.
class LockRun : public testing::SimulatedTargetRun {
public:
    LockRun(const char* partName, SimulatedPart board)
        : SimulatedTargetRun({.part = board}, testing::filledMemory(0x12),
                             *findDevicePart(partName)),
          commands(device(10.0f)) {
        clock.step = 1e-6f;
        console.setTextWindow(8, 24);
        console.clearScreen();
    }

    DeviceLink commands;
};

struct LockCase {
    const char* name;
    const char* part;
    SimulatedPart board;
    int mode;
    LockBits lockBits;
    const char* line;
};

class LockModes : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockModes, SetTheLockBitsOfTheModeAndSaySo) {
    const LockCase& given = GetParam();
    LockRun run(given.part, given.board);
    enterProgrammingMode(run.commands, run.part);

    EXPECT_EQ(lockDevice(run.console, run.commands, run.part, given.mode), LockOutcome::set);
    EXPECT_EQ(run.port.device->lockBits(), given.lockBits);
    EXPECT_EQ(testing::rowText(run.display.last, 8), given.line);
    const FlashMemory& memory = run.port.device->memory();
    EXPECT_TRUE(std::all_of(memory.begin(), memory.begin() + run.part.memorySize,
                            [](std::uint8_t byte) { return byte == 0x12; }))
        << "the code stays";
}

constexpr const char* mode2Line = "      Sperrmodus 2 gesetzt: kein Programmieren mehr";
constexpr const char* mode3Line = "      Sperrmodus 3 gesetzt: kein Programmieren oder Lesen mehr";
constexpr const char* mode4Line =
    "      Sperrmodus 4 gesetzt: kein Programmieren, Lesen oder externes Ausf\x81hren";

INSTANTIATE_TEST_SUITE_P(
    Parts, LockModes,
    ::testing::Values(
        LockCase{"At89s8252Mode2",
                 "at89s8252",
                 SimulatedPart::at89s8252,
                 2,
                 {true, false, false},
                 mode2Line},
        LockCase{"At89s8252Mode3",
                 "at89s8252",
                 SimulatedPart::at89s8252,
                 3,
                 {true, true, false},
                 mode3Line},
        LockCase{"At89s8252Mode4",
                 "at89s8252",
                 SimulatedPart::at89s8252,
                 4,
                 {true, true, true},
                 mode4Line},
        LockCase{
            "At89s52Mode2", "at89s52", SimulatedPart::at89s52, 2, {true, false, false}, mode2Line},
        LockCase{
            "At89s52Mode3", "at89s52", SimulatedPart::at89s52, 3, {true, true, false}, mode3Line},
        LockCase{
            "At89s52Mode4", "at89s52", SimulatedPart::at89s52, 4, {true, true, true}, mode4Line},
        LockCase{
            "At89s51Mode4", "at89s51", SimulatedPart::at89s51, 4, {true, true, true}, mode4Line}),
    [](const auto& info) { return std::string(info.param.name); });

// A part that reports its lock bits is asked afterwards: one that was never put into
// programming mode took no frame, and its silent line reads as every lock bit programmed.
TEST(LockRun, PartThatReportsAnotherModeIsNotConfirmed) {
    LockRun run("at89s52", SimulatedPart::at89s52);

    EXPECT_EQ(lockDevice(run.console, run.commands, run.part, 2), LockOutcome::notConfirmed);
    EXPECT_EQ(run.port.device->lockBits(), LockBits{});
    EXPECT_EQ(testing::rowText(run.display.last, 8),
              "      ****   Sperrmodus 2 nicht gesetzt, der Baustein meldet 4   ****");
}

}  // namespace
}  // namespace pelorin
