#include "links/gpio/gpio_line_driver.h"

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
class GpioLineDriverTest : public ::testing::Test {
protected:
    GpioLineDriverTest() {
        gpio.chips = {fakeChip("gpiochip0", "gpio-brcmstb@107d508500", 32),
                      fakeChip("gpiochip1", "gpio-brcmstb@107d517c00", 32),
                      fakeChip("gpiochip4", "pinctrl-rp1", 54)};
    }

    GpioLineDriver& port(GpioSelection selection = {}) {
        auto system = std::make_unique<FakeGpioSystem>();
        system->chips = gpio.chips;
        system->requestError = gpio.requestError;
        system->failingWrite = gpio.failingWrite;
        system->biasError = gpio.biasError;
        system->inputHigh = gpio.inputHigh;
        fake = system.get();
        port_ = std::make_unique<GpioLineDriver>(std::move(system), std::move(selection));
        return *port_;
    }

    GpioLineDriver& claimed(GpioSelection selection = {}) {
        GpioLineDriver& gpioPort = port(std::move(selection));
        gpioPort.claim({});
        return gpioPort;
    }

    FakeGpioSystem gpio;  // the chips as the next port finds them
    FakeGpioSystem* fake = nullptr;
    std::unique_ptr<GpioLineDriver> port_;
};

TEST_F(GpioLineDriverTest, ClaimRequestsTheFourLinesTogetherOnTheRaspberryPiHeaderChip) {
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

class GpioBiasRefused : public GpioLineDriverTest, public ::testing::WithParamInterface<int> {};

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

class GpioChipChoice : public GpioLineDriverTest, public ::testing::WithParamInterface<ChipCase> {};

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

TEST_F(GpioLineDriverTest, WithoutARaspberryPiHeaderTheDefaultIsTheFirstChip) {
    gpio.chips = {fakeChip("gpiochip0", "1f000d0000.gpio", 32),
                  fakeChip("gpiochip1", "pinctrl-bcm2711-not", 32)};
    claimed();
    EXPECT_EQ(fake->opened.back(), "/dev/gpiochip0");
}

TEST_F(GpioLineDriverTest, LinesGivenByNameAreTheOffsetsTheKernelNamesSo) {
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
    IspLines lines;
    std::uint64_t bits;
};

class GpioDrives : public GpioLineDriverTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(GpioDrives, SetTheThreeOutputsInOneCall) {
    claimed().drive(GetParam().lines);
    EXPECT_EQ(fake->writes, (std::vector<Values>{{GetParam().bits, outputMask}}));
}

// The levels the link drives.
INSTANTIATE_TEST_SUITE_P(
    Lines, GpioDrives,
    ::testing::Values(WriteCase{linesLow, 0}, WriteCase{{.reset = true}, resetBit},
                      WriteCase{{.reset = true, .mosi = true}, resetBit | mosiBit},
                      WriteCase{{.reset = true, .sck = true}, resetBit | clockBit},
                      WriteCase{{.reset = true, .sck = true, .mosi = true},
                                resetBit | clockBit | mosiBit},
                      WriteCase{{.sck = true, .mosi = true}, clockBit | mosiBit}));

TEST_F(GpioLineDriverTest, MisoIsReadAloneInOneCall) {
    GpioLineDriver& gpioPort = claimed();
    bool misoHigh = true;
    fake->inputHigh = [&](std::uint32_t offset) { return offset == 9 && misoHigh; };
    EXPECT_TRUE(gpioPort.misoHigh());
    misoHigh = false;
    EXPECT_FALSE(gpioPort.misoHigh());
    EXPECT_EQ(fake->readMasks, (std::vector<std::uint64_t>{misoBit, misoBit}));
}

TEST_F(GpioLineDriverTest, NothingMovesBeforeTheClaim) {
    GpioLineDriver& gpioPort = port();
    gpioPort.drive({.reset = true});
    EXPECT_TRUE(gpioPort.misoHigh());
    EXPECT_TRUE(fake->writes.empty());
    EXPECT_TRUE(fake->readMasks.empty());
}

// Row 3 names the chip and the lines granted, in the order PELORIN_GPIO takes them.
TEST_F(GpioLineDriverTest, ShowsTheChipAndTheLinesItHolds) {
    EXPECT_EQ(claimed().shownName(), "GPIO gpiochip4: mosi=10 miso=9 sck=11 reset=25");
}

TEST_F(GpioLineDriverTest, ReleaseDrivesEveryLineLowThenGivesTheLinesBack) {
    GpioLineDriver& gpioPort = claimed();
    gpioPort.drive({.reset = true, .sck = true, .mosi = true});
    gpioPort.release();
    EXPECT_EQ(fake->writes.back(), (Values{0, outputMask}));
    EXPECT_FALSE(fake->level(10) || fake->level(25) || fake->level(11));
    EXPECT_TRUE(fake->openDescriptors.empty());
    const std::size_t writes = fake->writes.size();
    gpioPort.release();
    EXPECT_EQ(fake->writes.size(), writes) << "released once";
}

TEST_F(GpioLineDriverTest, APortDroppedWithoutReleaseStillLeavesTheLinesLow) {
    claimed().drive({.reset = true, .sck = true});
    std::map<std::uint32_t, bool> lastLevels;
    fake->outputsChanged = [&](const std::map<std::uint32_t, bool>& levels) {
        lastLevels = levels;
    };
    port_.reset();  // the fake goes with the port: what it was told last is kept here
    const std::map<std::uint32_t, bool> low{{9, false}, {10, false}, {11, false}, {25, false}};
    EXPECT_EQ(lastLevels, low);
}

TEST_F(GpioLineDriverTest, AWriteThatFailsMidRunIsALostConnectionAndTheEndStillTriesLow) {
    gpio.failingWrite = 1;
    GpioLineDriver& gpioPort = claimed();
    gpioPort.drive({.reset = true});
    try {
        gpioPort.drive({.reset = true, .sck = true});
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
