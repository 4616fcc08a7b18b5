#include "links/sim/at89s8252_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "links/sim/device_line_driver.h"

namespace pelorin {
namespace {

using testing::memoryFilledWith;

constexpr std::uint64_t millisecond = 1'000'000;

// A device whose cells all hold 00, so that an erased or never-read cell (FF) stands out.
class FlashDeviceTest : public ::testing::Test {
protected:
    void start(DeviceSettings settings = {}, std::uint8_t cells = 0x00) {
        device = std::make_unique<At89s8252Device>(settings, memoryFilledWith(cells));
        lines = std::make_unique<testing::DeviceLineDriver>(*device);
        lines->resetPulse();
    }

    void startEnabled(DeviceSettings settings = {}, std::uint8_t cells = 0x00) {
        start(settings, cells);
        lines->enable();
    }

    static DeviceSettings withFault(DeviceFault fault, std::uint16_t stuckAddress = 0) {
        DeviceSettings settings;
        settings.fault = fault;
        settings.stuckAddress = stuckAddress;
        return settings;
    }

    std::unique_ptr<At89s8252Device> device;
    std::unique_ptr<testing::DeviceLineDriver> lines;
};

TEST_F(FlashDeviceTest, ObeysNothingButProgrammingEnableAndAnswersFFUntilThen) {
    start();
    lines->write(0x10, 0x55);
    lines->erase();
    EXPECT_EQ(lines->read(0x10), 0xFF);
    EXPECT_EQ(device->memory(), memoryFilledWith(0x00));

    lines->enable();
    EXPECT_EQ(lines->read(0x10), 0x00);
}

TEST_F(FlashDeviceTest, WriteMakesTheCellExactlyTheDataOnceTheWriteTimeHasPassed) {
    startEnabled({}, 0xF0);
    lines->write(0x1234, 0x0F);

    // Data polling: until the 2 ms are up, the address answers the data with bit 7 inverted,
    // other addresses answer their cells, and further writes are not taken.
    EXPECT_EQ(lines->read(0x1234), 0x8F);
    EXPECT_EQ(lines->read(0x0001), 0xF0);
    lines->write(0x0002, 0x11);
    lines->wait(2 * millisecond);
    EXPECT_EQ(lines->read(0x1234), 0x0F);
    EXPECT_EQ(lines->read(0x0002), 0xF0);
    EXPECT_EQ(device->memory()[0x1234], 0x0F);

    lines->write(0x0002, 0x11);
    lines->wait(2 * millisecond);
    EXPECT_EQ(lines->read(0x0002), 0x11);
}

TEST_F(FlashDeviceTest, WriteTimeComesFromTheSettings) {
    DeviceSettings instant;
    instant.writeTimeNs = 0;
    startEnabled(instant);
    lines->write(0x1FFF, 0xA5);
    EXPECT_EQ(lines->read(0x1FFF), 0xA5);
    lines->write(0x0000, 0x5A);
    EXPECT_EQ(lines->read(0x0000), 0x5A);
}

TEST_F(FlashDeviceTest, ChipEraseSetsEveryCellToFFAndAnswers00WhileItLasts) {
    startEnabled({}, 0x12);
    lines->writeLockBits(0x1F);
    lines->erase();

    EXPECT_EQ(device->memory(), memoryFilledWith(0xFF));
    EXPECT_EQ(lines->read(0x0100), 0x00);
    lines->write(0x0100, 0x34);  // ignored: the erase is still running
    lines->wait(16 * millisecond);
    EXPECT_EQ(lines->read(0x0100), 0xFF);
    EXPECT_FALSE(device->lockBit(1) || device->lockBit(2) || device->lockBit(3));

    lines->write(0x0100, 0x34);
    lines->wait(2 * millisecond);
    EXPECT_EQ(lines->read(0x0100), 0x34);
}

struct LockCase {
    const char* name;
    int secondByte;
    bool lockBit1, lockBit2, lockBit3;
    int readAfterWrite;  // of a cell that held 00, after writing 77 to it
};

class LockBits : public FlashDeviceTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockBits, AreSetByZeroBitsAndClearedOnlyByChipErase) {
    startEnabled();
    lines->writeLockBits(GetParam().secondByte);
    lines->resetPulse();  // a new session does not clear them
    lines->enable();
    EXPECT_EQ(device->lockBit(1), GetParam().lockBit1);
    EXPECT_EQ(device->lockBit(2), GetParam().lockBit2);
    EXPECT_EQ(device->lockBit(3), GetParam().lockBit3);

    lines->write(0x0040, 0x77);
    lines->wait(2 * millisecond);
    EXPECT_EQ(lines->read(0x0040), GetParam().readAfterWrite);

    lines->erase();
    lines->wait(16 * millisecond);
    lines->write(0x0040, 0x77);
    lines->wait(2 * millisecond);
    EXPECT_EQ(lines->read(0x0040), 0x77);
}

INSTANTIATE_TEST_SUITE_P(Bits, LockBits,
                         ::testing::Values(LockCase{"None", 0xFF, false, false, false, 0x77},
                                           LockCase{"One", 0x7F, true, false, false, 0x00},
                                           LockCase{"Two", 0xBF, false, true, false, 0xFF},
                                           LockCase{"Three", 0xDF, false, false, true, 0x77},
                                           LockCase{"All", 0x07, true, true, true, 0xFF}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PhaseCase {
    const char* name;
    std::uint64_t minimumNs;
    std::uint64_t highNs;
    std::uint64_t lowNs;
    bool bitsCount;
};

class ClockPhases : public FlashDeviceTest, public ::testing::WithParamInterface<PhaseCase> {};

TEST_P(ClockPhases, ShorterThanTheMinimumAreLost) {
    DeviceSettings settings;
    settings.writeTimeNs = 0;
    settings.sckMinimumNs = GetParam().minimumNs;
    start(settings);
    lines->highNs = GetParam().highNs;
    lines->lowNs = GetParam().lowNs;
    lines->enable();
    lines->write(0x0123, 0x5A);
    EXPECT_EQ(lines->read(0x0123), GetParam().bitsCount ? 0x5A : 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ClockPhases,
                         ::testing::Values(PhaseCase{"AtTheMinimum", 2000, 2000, 2000, true},
                                           PhaseCase{"HighPhaseShort", 2000, 1999, 10'000, false},
                                           PhaseCase{"LowPhaseShort", 2000, 10'000, 1999, false},
                                           PhaseCase{"CheckOff", 0, 1, 1, true},
                                           PhaseCase{"CheckOffEvenAtZero", 0, 0, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CrystalPhaseCase {
    const char* name;
    std::optional<std::uint32_t> crystalHz;
    std::uint64_t phaseNs;
    bool seen;
};

class CrystalPhases : public FlashDeviceTest,
                      public ::testing::WithParamInterface<CrystalPhaseCase> {};

// SCK below fosc / 40: each phase 20 crystal periods at least. Without a crystal the board's
// part asks 2 us.
TEST_P(CrystalPhases, LastAtLeastTwentyCrystalPeriods) {
    startEnabled({.writeTimeNs = 0, .crystalHz = GetParam().crystalHz});
    lines->highNs = lines->lowNs = GetParam().phaseNs;
    lines->enable();
    lines->write(0x0123, 0x5A);
    EXPECT_EQ(lines->read(0x0123), GetParam().seen ? 0x5A : 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Crystals, CrystalPhases,
                         ::testing::Values(CrystalPhaseCase{"Usual1999", std::nullopt, 1999, false},
                                           CrystalPhaseCase{"Usual2000", std::nullopt, 2000, true},
                                           CrystalPhaseCase{"At12MHz1666", 12'000'000, 1666, false},
                                           CrystalPhaseCase{"At12MHz1667", 12'000'000, 1667, true},
                                           CrystalPhaseCase{"At24MHz833", 24'000'000, 833, false},
                                           CrystalPhaseCase{"At24MHz834", 24'000'000, 834, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlashDeviceTest, OneLostBitPutsTheSessionOutOfStepUntilTheNextReset) {
    DeviceSettings settings;
    settings.writeTimeNs = 0;
    startEnabled(settings);
    // A write of 33 to 0x10 whose last clock pulse is too short: the device has 23 bits of it,
    // and the same write sent again is taken one bit off.
    lines->sendByte(0x02);
    lines->sendByte(0x10);
    lines->sendBits(0x33 >> 1, 7);
    lines->highNs = 1000;
    lines->sendBits(0x33 & 1, 1);
    lines->highNs = 10'000;
    lines->write(0x0010, 0x33);
    EXPECT_NE(device->memory()[0x0010], 0x33);

    lines->resetPulse();
    lines->enable();
    lines->write(0x0010, 0x33);
    EXPECT_EQ(device->memory()[0x0010], 0x33);
}

TEST_F(FlashDeviceTest, ResetLowEndsTheSessionWithItsPartialFrameAndProgrammingEnable) {
    DeviceSettings settings;
    settings.writeTimeNs = 0;
    startEnabled(settings);
    lines->sendBits(0xAC, 8);
    lines->sendBits(0x53 >> 6, 2);
    lines->resetPulse();

    lines->write(0x0020, 0x44);  // ignored: not enabled in this session
    EXPECT_EQ(device->memory()[0x0020], 0x00);
    lines->enable();  // counted from the rising edge of RST, so in step
    lines->write(0x0020, 0x44);
    EXPECT_EQ(lines->read(0x0020), 0x44);
}

TEST_F(FlashDeviceTest, PutsTheAnswerOnMisoFromTheFallingEdgeThatEndsTheSecondByte) {
    startEnabled({}, 0x00);
    EXPECT_TRUE(lines->misoHigh());
    EXPECT_EQ(lines->sendByte(0x03 << 3 | 0x01), 0xFF);  // read address 0x345
    EXPECT_EQ(lines->sendBits(0x45 >> 1, 7), 0x7F);
    EXPECT_TRUE(lines->misoHigh());
    lines->sendBits(0x45 & 1, 1);
    EXPECT_FALSE(lines->misoHigh());  // bit 7 of the cell's 00
    EXPECT_EQ(lines->sendByte(0), 0x00);
    EXPECT_TRUE(lines->misoHigh());
}

TEST_F(FlashDeviceTest, AFirstByteOf00IsNoCommand) {
    DeviceSettings settings;
    settings.writeTimeNs = 0;
    startEnabled(settings, 0x66);
    // What the link sends for address 8200: the commands 258 and 257 as 00.
    lines->frame(0x00, 0x08, 0x12);
    EXPECT_EQ(lines->frame(0x00, 0x08), 0xFF);
    EXPECT_EQ(device->memory(), memoryFilledWith(0x66));
}

TEST_F(FlashDeviceTest, AbsentDeviceLeavesMisoHighAndTakesNothing) {
    startEnabled(withFault(DeviceFault::absent));
    lines->write(0x0000, 0x00);
    lines->wait(2 * millisecond);
    EXPECT_EQ(lines->read(0x0000), 0xFF);
    EXPECT_EQ(device->memory(), memoryFilledWith(0x00));
}

TEST_F(FlashDeviceTest, LockedDeviceRefusesWritesUntilChipErase) {
    startEnabled(withFault(DeviceFault::locked));
    EXPECT_TRUE(device->lockBit(1));
    lines->write(0x0005, 0x99);
    lines->wait(2 * millisecond);
    EXPECT_EQ(lines->read(0x0005), 0x00);
    lines->erase();
    lines->wait(16 * millisecond);
    lines->write(0x0005, 0x99);
    lines->wait(2 * millisecond);
    EXPECT_EQ(lines->read(0x0005), 0x99);
}

TEST_F(FlashDeviceTest, StuckCellKeepsItsValueWhileOthersTakeTheirs) {
    startEnabled(withFault(DeviceFault::stuck, 0x0ABC));
    lines->write(0x0ABC, 0x42);
    lines->wait(2 * millisecond);
    EXPECT_EQ(lines->read(0x0ABC), 0x00);
    lines->write(0x0ABD, 0x42);
    lines->wait(2 * millisecond);
    EXPECT_EQ(lines->read(0x0ABD), 0x42);
}

TEST_F(FlashDeviceTest, SlowDeviceTakesOneAndAHalfSecondsPerWrite) {
    startEnabled(withFault(DeviceFault::slow));
    lines->write(0x0300, 0x01);
    lines->wait(1400 * millisecond);
    EXPECT_EQ(lines->read(0x0300), 0x81);
    lines->wait(100 * millisecond);
    EXPECT_EQ(lines->read(0x0300), 0x01);
}

}  // namespace
}  // namespace pelorin
