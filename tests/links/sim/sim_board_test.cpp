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

}  // namespace
}  // namespace pelorin
