#include <gtest/gtest.h>

#include "platform/linux/fake_gpio_system.h"
#include "platform/linux/gpio_port.h"
#include "platform/linux/gpio_target_run.h"

namespace pelorin {
namespace {

using testing::FakeGpioSystem;

TEST(GpioProgrammingRun, AToolchainsFileProgrammedThroughTheLinesLeavesEqualMemory) {
    testing::ScriptedClock clock;
    testing::GpioTarget target(clock);
    auto system = std::make_unique<FakeGpioSystem>();
    system->chips = {testing::fakeChip("gpiochip0", "pinctrl-bcm2835", 54)};
    // The Raspberry Pi's default lines: MOSI BCM 10, RST BCM 25, SCK BCM 11, MISO BCM 9.
    system->outputsChanged = [&](const std::map<std::uint32_t, bool>& levels) {
        target.drivePins(levels.at(10), levels.at(25), levels.at(11));
    };
    system->inputHigh = [&](std::uint32_t offset) { return offset == 9 && target.misoHigh(); };
    FakeGpioSystem& gpio = *system;
    GpioPort port(std::move(system), GpioSelection{}, ispWiring);

    testing::programExampleThrough(port, clock, target);

    EXPECT_FALSE(gpio.level(10) || gpio.level(25) || gpio.level(11));
    EXPECT_TRUE(gpio.openDescriptors.empty());
}

}  // namespace
}  // namespace pelorin
