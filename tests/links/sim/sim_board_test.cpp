#include "links/sim/sim_board.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelorin {
namespace {

struct DeviceRecord {
    struct Drive {
        std::uint8_t dataRegister;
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
    void driveLines(std::uint8_t dataRegister, std::uint64_t nowNs) override {
        record_.drives.push_back({dataRegister, nowNs});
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

TEST_F(SimulatedBoard, BiosDataAreaHoldsLpt1At378AndLpt2At278) {
    const std::vector<std::pair<std::uint32_t, std::uint8_t>> bytes{
        {0x408, 0x78}, {0x409, 0x03}, {0x40A, 0x78}, {0x40B, 0x02}, {0x40C, 0x00}, {0x407, 0x00}};
    for (const auto& [address, value] : bytes) EXPECT_EQ(board.readBiosByte(address), value);
}

TEST_F(SimulatedBoard, DataRegisterWritesDriveTheDeviceWithTheirTime) {
    board.claim(2, 0x278);
    board.writeByte(0x278, 4);
    board.writeByte(0x279, 0);  // status: read only
    board.writeByte(0x27A, 0);  // control: not wired to the device
    board.writeByte(0x378, 5);  // another port's address
    board.writeByte(0x278, 13);
    const std::vector<DeviceRecord::Drive> expected{{4, 1010}, {13, 1020}};
    EXPECT_EQ(record.drives, expected);
    EXPECT_EQ(board.readByte(0x278), 13);
    EXPECT_EQ(record.made, 1);
}

TEST_F(SimulatedBoard, StatusBit7ShowsMisoInvertedAsBusyDoes) {
    board.claim(1, 0x378);
    record.miso = true;
    EXPECT_EQ(board.readByte(0x379), 0x7F);
    record.miso = false;
    EXPECT_EQ(board.readByte(0x379), 0xFF);
    EXPECT_EQ(record.misoQueries, (std::vector<std::uint64_t>{1010, 1020}));
}

TEST_F(SimulatedBoard, DeviceIsMadeOnlyWhenThePortIsClaimed) {
    board.writeByte(0x378, 4);
    EXPECT_EQ(record.made, 0);
    EXPECT_TRUE(record.drives.empty());
    board.claim(1, 0x378);
    EXPECT_EQ(record.made, 1);
}

}  // namespace
}  // namespace pelorin
