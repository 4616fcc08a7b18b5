#include "links/sim/sim_board.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelorin {
namespace {

struct DeviceRecord {
    struct Drive {
        IspLines lines;
        std::uint64_t nowNs;
        bool operator==(const Drive&) const = default;
    };
    std::vector<Drive> drives;
    std::vector<std::uint64_t> misoQueries;
    bool miso = true;
    int made = 0;
    int saves = 0;
};

class RecordedDevice : public TargetDevice {
public:
    explicit RecordedDevice(DeviceRecord& record) : record_(record) {}
    void driveLines(IspLines lines, std::uint64_t nowNs) override {
        record_.drives.push_back({lines, nowNs});
    }
    bool misoHigh(std::uint64_t nowNs) override {
        record_.misoQueries.push_back(nowNs);
        return record_.miso;
    }
    void save() override { ++record_.saves; }

private:
    DeviceRecord& record_;
};

class SimulatedBoard : public ::testing::Test {
protected:
    SimBoard board{[this] {
                       ++record.made;
                       return std::make_unique<RecordedDevice>(record);
                   },
                   [this] { return now += 10; }};
    DeviceRecord record;
    std::uint64_t now = 1000;
};

TEST_F(SimulatedBoard, ClaimMakesTheDeviceWithEveryLineLowThenDrivesCarryTheirTime) {
    board.claim({2, 0x278});
    board.drive({.reset = true});
    board.drive({.reset = true, .sck = true, .mosi = true});
    const std::vector<DeviceRecord::Drive> expected{
        {linesLow, 1010},
        {{.reset = true}, 1020},
        {{.reset = true, .sck = true, .mosi = true}, 1030}};
    EXPECT_EQ(record.drives, expected);
    EXPECT_EQ(record.made, 1);
}

TEST_F(SimulatedBoard, MisoIsTheDevicesWithItsTime) {
    board.claim({});
    record.miso = true;
    EXPECT_TRUE(board.misoHigh());
    record.miso = false;
    EXPECT_FALSE(board.misoHigh());
    EXPECT_EQ(record.misoQueries, (std::vector<std::uint64_t>{1020, 1030}));
}

TEST_F(SimulatedBoard, DeviceIsMadeOnlyWhenTheBoardIsClaimed) {
    board.drive({.reset = true});
    EXPECT_TRUE(board.misoHigh()) << "nothing drives MISO: it reads high";
    EXPECT_EQ(record.made, 0);
    EXPECT_TRUE(record.drives.empty());
    board.claim({});
    board.claim({});
    EXPECT_EQ(record.made, 1);
}

// The memory file was written only when the series ended, though each chip is let go when it
// is done: a run killed at the question for the next chip lost every chip before.
TEST_F(SimulatedBoard, SavesTheDeviceWhenResetFallsWithEveryLineLowAndAtTheRelease) {
    board.claim({});
    EXPECT_EQ(record.saves, 0) << "lines low at the claim let nothing go";
    board.drive({.reset = true});
    board.drive({.reset = true, .sck = true});
    board.drive({.reset = true});
    EXPECT_EQ(record.saves, 0);
    board.drive(linesLow);
    EXPECT_EQ(record.saves, 1);
    board.drive(linesLow);
    EXPECT_EQ(record.saves, 1) << "RST was low already";
    board.drive({.reset = true});
    board.drive({.sck = true});
    EXPECT_EQ(record.saves, 1) << "the clock still high";
    board.release();
    EXPECT_EQ(record.saves, 2);
}

}  // namespace
}  // namespace pelorin
