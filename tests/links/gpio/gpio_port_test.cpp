#include "links/gpio/gpio_port.h"

#include <gtest/gtest.h>

#include "links/gpio/fake_gpio_system.h"

namespace pelorin {
namespace {

using testing::fakeChip;
using testing::FakeGpioSystem;
using testing::RequestedLine;
using Values = FakeGpioSystem::Values;

// Bits of the line request in its order: mosi, reset, sck, miso.
constexpr std::uint64_t mosiBit = 1, resetBit = 2, clockBit = 4, misoBit = 8;
constexpr std::uint64_t outputMask = mosiBit | resetBit | clockBit;

// A Raspberry Pi 5 as the kernel shows it: the header's RP1 chip is not the first one.
class GpioPortTest : public ::testing::Test {
protected:
    GpioPortTest() {
        gpio.chips = {fakeChip("gpiochip0", "gpio-brcmstb@107d508500", 32),
                      fakeChip("gpiochip1", "gpio-brcmstb@107d517c00", 32),
                      fakeChip("gpiochip4", "pinctrl-rp1", 54)};
    }

    GpioPort& port(GpioSelection selection = {}, IspWiring wiring = ispWiring) {
        auto system = std::make_unique<FakeGpioSystem>();
        system->chips = gpio.chips;
        system->requestError = gpio.requestError;
        system->failingWrite = gpio.failingWrite;
        system->biasError = gpio.biasError;
        system->inputHigh = gpio.inputHigh;
        fake = system.get();
        port_ = std::make_unique<GpioPort>(std::move(system), std::move(selection), wiring);
        return *port_;
    }

    GpioPort& claimed(GpioSelection selection = {}, IspWiring wiring = ispWiring) {
        GpioPort& gpioPort = port(std::move(selection), wiring);
        gpioPort.claim(1, 0x378);
        return gpioPort;
    }

    FakeGpioSystem gpio;  // the chips as the next port finds them
    FakeGpioSystem* fake = nullptr;
    std::unique_ptr<GpioPort> port_;
};

TEST_F(GpioPortTest, ClaimRequestsTheFourLinesTogetherOnTheRaspberryPiHeaderChip) {
    claimed();
    ASSERT_EQ(fake->requests.size(), 1u);
    EXPECT_EQ(fake->opened.back(), "/dev/gpiochip4");
    EXPECT_STREQ(fake->requests[0].consumer, "pelorin");
    const std::vector<RequestedLine> expected{{10, true, false, false},
                                              {25, true, false, false},
                                              {11, true, false, false},
                                              {9, false, false, true}};
    EXPECT_EQ(fake->granted(), expected);
    EXPECT_EQ(fake->openDescriptors, std::set<int>{FakeGpioSystem::linesDescriptor})
        << "the chip is closed once the lines are requested";
    EXPECT_TRUE(fake->writes.empty());
}

class GpioBiasRefused : public GpioPortTest, public ::testing::WithParamInterface<int> {};

TEST_P(GpioBiasRefused, ByTheDriverGetsTheRequestAgainWithMisoLeftFloating) {
    gpio.biasError = GetParam();
    claimed();
    ASSERT_EQ(fake->requests.size(), 2u);
    const std::vector<RequestedLine> expected{{10, true, false, false},
                                              {25, true, false, false},
                                              {11, true, false, false},
                                              {9, false, false, false}};
    EXPECT_EQ(fake->granted(), expected);
}

// EOPNOTSUPP, and the kernel's own ENOTSUPP (524) that reaches the caller from some drivers.
INSTANTIATE_TEST_SUITE_P(Answers, GpioBiasRefused, ::testing::Values(EOPNOTSUPP, 524));

struct ChipCase {
    const char* chip;
    const char* opened;
};

class GpioChipChoice : public GpioPortTest, public ::testing::WithParamInterface<ChipCase> {};

TEST_P(GpioChipChoice, OpensTheChipNamedByNumberNameOrLabel) {
    claimed({GetParam().chip});
    EXPECT_EQ(fake->opened.back(), GetParam().opened);
    EXPECT_EQ(fake->requests.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Selections, GpioChipChoice,
                         ::testing::Values(ChipCase{"1", "/dev/gpiochip1"},
                                           ChipCase{"gpiochip0", "/dev/gpiochip0"},
                                           ChipCase{"pinctrl-rp1", "/dev/gpiochip4"},
                                           ChipCase{"gpio-brcmstb@107d517c00", "/dev/gpiochip1"}));

TEST_F(GpioPortTest, WithoutARaspberryPiHeaderTheDefaultIsTheFirstChip) {
    gpio.chips = {fakeChip("gpiochip0", "1f000d0000.gpio", 32),
                  fakeChip("gpiochip1", "pinctrl-bcm2711-not", 32)};
    claimed();
    EXPECT_EQ(fake->opened.back(), "/dev/gpiochip0");
}

TEST_F(GpioPortTest, LinesGivenByNameAreTheOffsetsTheKernelNamesSo) {
    gpio.chips[2].lines[17].name = "PIN_11";
    GpioSelection selection;
    selection.lines[mosiRole] = {std::nullopt, "PIN_11"};
    selection.lines[misoRole] = {std::nullopt, "GPIO2"};
    claimed(selection);
    const std::vector<RequestedLine> expected{{17, true, false, false},
                                              {25, true, false, false},
                                              {11, true, false, false},
                                              {2, false, false, true}};
    EXPECT_EQ(fake->granted(), expected);
}

struct WriteCase {
    std::uint8_t dataRegister;
    std::uint64_t bits;
};

class GpioDataWrites : public GpioPortTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(GpioDataWrites, SetTheThreeOutputsInOneCallFromTheirDataBits) {
    GpioPort& gpioPort = claimed();
    gpioPort.writeByte(0x378, GetParam().dataRegister);
    EXPECT_EQ(fake->writes, (std::vector<Values>{{GetParam().bits, outputMask}}));
    EXPECT_EQ(gpioPort.readByte(0x378), GetParam().dataRegister);
}

// The values the link writes, and bits the wiring leaves unconnected.
INSTANTIATE_TEST_SUITE_P(Values, GpioDataWrites,
                         ::testing::Values(WriteCase{0, 0}, WriteCase{4, resetBit},
                                           WriteCase{5, resetBit | mosiBit},
                                           WriteCase{12, resetBit | clockBit},
                                           WriteCase{13, resetBit | clockBit | mosiBit},
                                           WriteCase{0xF2, 0}));

TEST_F(GpioPortTest, AnotherWiringMovesTheBitsAndTheMisoPolarity) {
    GpioPort& gpioPort = claimed({}, {.mosiDataBit = 7,
                                      .resetDataBit = 6,
                                      .sckDataBit = 5,
                                      .misoStatusBit = 0,
                                      .misoInverted = false});
    gpioPort.writeByte(0x378, 0x80 | 0x20);
    EXPECT_EQ(fake->writes, (std::vector<Values>{{mosiBit | clockBit, outputMask}}));
    fake->inputHigh = [](std::uint32_t) { return true; };
    EXPECT_EQ(gpioPort.readByte(0x379), 0x01);
}

TEST_F(GpioPortTest, StatusReadGetsMisoAloneAndShowsItOnBusyInverted) {
    GpioPort& gpioPort = claimed();
    bool misoHigh = true;
    fake->inputHigh = [&](std::uint32_t offset) { return offset == 9 && misoHigh; };
    EXPECT_EQ(gpioPort.readByte(0x379), 0x00);
    misoHigh = false;
    EXPECT_EQ(gpioPort.readByte(0x379), 0x80);
    EXPECT_EQ(fake->readMasks, (std::vector<std::uint64_t>{misoBit, misoBit}));
}

TEST_F(GpioPortTest, StatusAndControlWritesDriveNothingAndNothingMovesBeforeTheClaim) {
    GpioPort& gpioPort = port();
    gpioPort.writeByte(0x378, 4);
    EXPECT_EQ(gpioPort.readByte(0x379), 0);
    gpioPort.claim(2, 0x278);
    gpioPort.writeByte(0x279, 0);
    gpioPort.writeByte(0x27A, 0);
    EXPECT_TRUE(fake->writes.empty());
    EXPECT_TRUE(fake->readMasks.empty());
}

TEST_F(GpioPortTest, BothLptNumbersHaveTheUsualBaseAddresses) {
    GpioPort& gpioPort = port();
    const std::vector<int> words{gpioPort.readBiosByte(0x408), gpioPort.readBiosByte(0x409),
                                 gpioPort.readBiosByte(0x40A), gpioPort.readBiosByte(0x40B),
                                 gpioPort.readBiosByte(0x40C), gpioPort.readBiosByte(0x407)};
    EXPECT_EQ(words, (std::vector<int>{0x78, 0x03, 0x78, 0x02, 0, 0}));
}

TEST_F(GpioPortTest, ReleaseDrivesEveryLineLowThenGivesTheLinesBack) {
    GpioPort& gpioPort = claimed();
    gpioPort.writeByte(0x378, 13);
    gpioPort.release();
    EXPECT_EQ(fake->writes.back(), (Values{0, outputMask}));
    EXPECT_FALSE(fake->level(10) || fake->level(25) || fake->level(11));
    EXPECT_TRUE(fake->openDescriptors.empty());
    const std::size_t writes = fake->writes.size();
    gpioPort.release();
    EXPECT_EQ(fake->writes.size(), writes) << "released once";
}

TEST_F(GpioPortTest, APortDroppedWithoutReleaseStillLeavesTheLinesLow) {
    claimed().writeByte(0x378, 12);
    std::map<std::uint32_t, bool> lastLevels;
    fake->outputsChanged = [&](const std::map<std::uint32_t, bool>& levels) {
        lastLevels = levels;
    };
    port_.reset();  // the fake goes with the port: what it was told last is kept here
    const std::map<std::uint32_t, bool> low{{9, false}, {10, false}, {11, false}, {25, false}};
    EXPECT_EQ(lastLevels, low);
}

TEST_F(GpioPortTest, AWriteThatFailsMidRunIsALostConnectionAndTheEndStillTriesLow) {
    gpio.failingWrite = 1;
    GpioPort& gpioPort = claimed();
    gpioPort.writeByte(0x378, 4);
    try {
        gpioPort.writeByte(0x378, 12);
        FAIL() << "a failed write went unnoticed";
    } catch (const Refusal& refusal) {
        EXPECT_EQ(refusal.lines().front(),
                  "Die Verbindung zu /dev/gpiochip4 ist abgerissen (errno 5).");
    }
    EXPECT_TRUE(fake->level(25)) << "reset still high";
    gpioPort.release();
    EXPECT_FALSE(fake->level(25));
    EXPECT_TRUE(fake->openDescriptors.empty());
}

}  // namespace
}  // namespace pelorin
