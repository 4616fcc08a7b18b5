#include "links/sim/simulated_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "errors/refusal.h"
#include "fakes/file_bytes.h"
#include "image/hex_fixtures.h"
#include "links/sim/device_line_driver.h"
#include "links/sim/flash_memory_file.h"
#include "platform/port_refusal.h"

namespace pelorin {
namespace {

// Each test gets a directory of its own for the memory file.
class SimulatedDeviceTest : public ::testing::Test {
protected:
    SimulatedDeviceTest() {
        directory_ = std::filesystem::temp_directory_path() /
                     ("pelorin-device-" + std::to_string(getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(directory_);
    }
    ~SimulatedDeviceTest() override { std::filesystem::remove_all(directory_); }

    std::string flashPath() const { return (directory_ / "flash.hex").string(); }
    static std::string fileText(const std::string& path) { return testing::fileBytes(path); }

private:
    std::filesystem::path directory_;
};

TEST(SimulatedDevice, KeepsTheSettingsItWasMadeWith) {
    SimulatedDeviceSettings settings;
    settings.device.fault = DeviceFault::absent;
    const TargetDeviceMaker maker = simulatedDeviceMaker(settings);
    settings.device.fault = DeviceFault::none;
    const std::unique_ptr<TargetDevice> device = maker();
    testing::DeviceLineDriver lines(*device);
    lines.resetPulse();
    lines.enable();
    EXPECT_EQ(lines.read(0), 0xFF);
}

TEST_F(SimulatedDeviceTest, KeepsTheMemoryInItsFileBetweenRuns) {
    SimulatedDeviceSettings settings{.memoryFile = flashPath()};
    settings.device.writeTimeNs = 0;
    {
        const std::unique_ptr<TargetDevice> device = simulatedDeviceMaker(settings)();
        testing::DeviceLineDriver lines(*device);
        lines.resetPulse();
        lines.enable();
        EXPECT_EQ(lines.read(0x0100), 0xFF);  // a fresh device
        lines.write(0x0100, 0xAB);
        lines.write(0x1FFF, 0x00);
        // Created empty (an erased memory) when the run started, written when it ends.
        EXPECT_EQ(fileText(flashPath()), "");
    }
    FlashMemory expected;
    expected.fill(0xFF);
    expected[0x0100] = 0xAB;
    expected[0x1FFF] = 0x00;
    EXPECT_EQ(flashFromHex(fileText(flashPath())), expected);

    const std::unique_ptr<TargetDevice> device = simulatedDeviceMaker(settings)();
    testing::DeviceLineDriver lines(*device);
    lines.resetPulse();
    lines.enable();
    EXPECT_EQ(lines.read(0x0100), 0xAB);
    EXPECT_EQ(lines.read(0x1FFF), 0x00);
}

TEST_F(SimulatedDeviceTest, RefusesAMemoryFileItCannotReadNamingItsLine) {
    std::ofstream(flashPath(), std::ios::binary) << ":0100000000FE\r\n:00000001FF\r\n";
    try {
        simulatedDeviceMaker({.memoryFile = flashPath()});
        FAIL() << "accepted a file with a bad checksum";
    } catch (const Refusal& refused) {
        const std::string message = refused.what();
        EXPECT_NE(message.find(shownText(flashPath())), std::string::npos) << message;
        EXPECT_NE(message.find("Zeile 1: Pr\x81"
                               "fsumme falsch"),
                  std::string::npos)
            << message;
    }
}

// A locked device stays locked across runs until an erase, and the memory file says so.
TEST_F(SimulatedDeviceTest, KeepsItsLockBitsWithItsMemoryUntilAnErase) {
    SimulatedDeviceSettings settings{.memoryFile = flashPath()};
    settings.device.writeTimeNs = 0;
    const auto session = [&settings](const auto& steps) {
        const std::unique_ptr<TargetDevice> device = simulatedDeviceMaker(settings)();
        testing::DeviceLineDriver lines(*device);
        lines.resetPulse();
        lines.enable();
        steps(lines);
        device->save();
    };
    session([](testing::DeviceLineDriver& lines) {
        lines.write(0x0040, 0x12);
        lines.writeLockBits(0x3F);  // lock bits 1 and 2: no writing, no reading
    });
    EXPECT_EQ(keptFlashFromHex(fileText(flashPath())).lockBits, (LockBits{true, true, false}));
    session([](testing::DeviceLineDriver& lines) {
        lines.write(0x0041, 0x34);
        EXPECT_EQ(lines.read(0x0040), 0xFF) << "the code stays hidden";
    });
    const KeptFlash locked = keptFlashFromHex(fileText(flashPath()));
    EXPECT_EQ(locked.memory[0x0040], 0x12);
    EXPECT_EQ(locked.memory[0x0041], 0xFF) << "the write was refused";
    session([](testing::DeviceLineDriver& lines) {
        lines.erase();
        lines.wait(20'000'000);
    });
    EXPECT_EQ(keptFlashFromHex(fileText(flashPath())),
              (KeptFlash{testing::memoryFilledWith(0xFF), {}}));
}

TEST(FlashMemoryFile, LockBitsThatAreSetFollowTheMemoryAtTheLockAddressAndReadBack) {
    FlashMemory memory = testing::memoryFilledWith(0xFF);
    memory[0x0000] = 0x02;
    const std::string text = flashToHex(memory, {true, false, true});
    EXPECT_EQ(text,
              ":1000000002FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFD\r\n"
              ":02000004008377\r\n"
              ":0100000005FA\r\n"
              ":00000001FF\r\n");
    EXPECT_EQ(keptFlashFromHex(text), (KeptFlash{memory, {true, false, true}}));
    EXPECT_EQ(flashToHex(memory, {}), flashToHex(memory)) << "no lock record when none is set";
}

TEST(FlashMemoryFile, WritesSixteenByteRecordsLeavingOutErasedOnes) {
    FlashMemory memory;
    memory.fill(0xFF);
    memory[0x0000] = 0x02;
    memory[0x1FFF] = 0x5A;
    EXPECT_EQ(flashToHex(memory),
              ":1000000002FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFD\r\n"
              ":101FF000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF5A96\r\n"
              ":00000001FF\r\n");
}

// Files from sdcc and srec_cat, against srec_cat's own dumps of them.
class ToolchainFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(ToolchainFiles, ReadAsTheToolchainMeantThem) {
    const MemoryImage image =
        testing::imageOfHexDump(testing::fixtureText(std::string(GetParam()) + ".dump"));
    const FlashMemory memory = flashFromHex(testing::fixtureText(GetParam()));
    for (int address = 0; address < flashSize; ++address)
        EXPECT_EQ(memory[address], image.present[address] ? image.value[address] : 0xFF)
            << "at " << address;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ToolchainFiles,
                         ::testing::Values("pattern.ihx", "tables.hex", "pattern-linear32.hex",
                                           "pattern-segment.hex"));

struct BadFile {
    const char* name;
    const char* text;
    const char* problem;
};

class BadFlashFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFlashFiles, AreRefusedWithTheLineAndTheProblem) {
    try {
        flashFromHex(GetParam().text);
        FAIL() << "accepted";
    } catch (const FlashFileError& error) {
        EXPECT_STREQ(error.what(), GetParam().problem);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BadFlashFiles,
    ::testing::Values(BadFile{"Checksum", ":0100000001FF\r\n",
                              "Zeile 1: Pr\x81"
                              "fsumme falsch"},
                      BadFile{"BeyondTheFlash", "\r\n:02200000AA55DF\r\n",
                              "Zeile 2: Adresse \x81"
                              "ber 8 KB hinaus"},
                      BadFile{"RunsPastTheEnd", ":021FFF00AA55E1\r\n",
                              "Zeile 1: Adresse \x81"
                              "ber 8 KB hinaus"},
                      BadFile{"LinearBase", ":020000040001F9\r\n",
                              "Zeile 1: Adresse \x81"
                              "ber 8 KB hinaus"},
                      BadFile{"PastTheLockByte", ":02000004008377\r\n:0100010003FB\r\n",
                              "Zeile 2: Adresse \x81"
                              "ber 8 KB hinaus"},
                      BadFile{"LockByteBeyondLockBit3", ":02000004008377\r\n:0100000008F7\r\n",
                              "Zeile 2: Sperrbyte \x81"
                              "ber Sperrbit 3 hinaus"},
                      BadFile{"UnknownType", ":00000007F9\r\n", "Zeile 1: unbekannter Satztyp"},
                      BadFile{"NotARecord", "hello\r\n", "Zeile 1: kein Datensatz"},
                      BadFile{"NotHex", ":0G00000001FF\r\n", "Zeile 1: keine Hexziffer"},
                      BadFile{"ShortRecord", ":0300000001FC\r\n", "Zeile 1: falsche L\x84nge"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelorin
