#include <gtest/gtest.h>

#include "control/program_sequence.h"
#include "fakes/fake_platform.h"
#include "links/bitbang_link.h"
#include "links/gpio/fake_gpio_system.h"
#include "links/gpio/gpio_line_driver.h"
#include "links/gpio/gpio_target_run.h"
#include "platform/stop_request.h"

namespace pelorin {
namespace {

using testing::FakeGpioSystem;

// The simulated device on a Raspberry Pi header's default lines (MOSI BCM 10, RST BCM 25,
// SCK BCM 11, MISO BCM 9), seen through the fake's line levels.
std::unique_ptr<FakeGpioSystem> headerWithTarget(testing::GpioTarget& target) {
    auto system = std::make_unique<FakeGpioSystem>();
    system->chips = {testing::fakeChip("gpiochip0", "pinctrl-bcm2835", 54)};
    system->outputsChanged = [&target](const std::map<std::uint32_t, bool>& levels) {
        target.drivePins(levels.at(10), levels.at(25), levels.at(11));
    };
    system->inputHigh = [&target](std::uint32_t offset) {
        return offset == 9 && target.misoHigh();
    };
    return system;
}

TEST(GpioProgrammingRun, AToolchainsFileProgrammedThroughTheLinesLeavesEqualMemory) {
    testing::ScriptedClock clock;
    testing::GpioTarget target(clock);
    auto system = headerWithTarget(target);
    FakeGpioSystem& gpio = *system;
    GpioLineDriver port(std::move(system), GpioSelection{});

    testing::programExampleThrough(port, clock, target);

    EXPECT_FALSE(gpio.level(10) || gpio.level(25) || gpio.level(11));
    EXPECT_TRUE(gpio.openDescriptors.empty());
}

// A clock whose readings raise the stop request, as the real one does once SIGTERM arrived.
class SignalledClock : public testing::ScriptedClock {
public:
    float clockSeconds() override {
        if (signalled) throw StopRequested{15};
        return ScriptedClock::clockSeconds();
    }
    bool signalled = false;
};

TEST(GpioProgrammingRun, AStopSignalMidRunDrivesEveryLineLowBeforeTheLinesAreGivenBack) {
    testing::FakeMachine machine;
    SignalledClock clock;
    clock.step = machine.clock.step;
    testing::GpioTarget target(clock);
    auto system = headerWithTarget(target);
    FakeGpioSystem& gpio = *system;
    std::vector<bool> resetLevels;
    gpio.outputsChanged =
        [&, driveTarget = gpio.outputsChanged](const std::map<std::uint32_t, bool>& levels) {
            driveTarget(levels);
            resetLevels.push_back(levels.at(25));
            clock.signalled = resetLevels.size() == 3000;  // well into the programming
        };
    GpioLineDriver port(std::move(system), GpioSelection{});
    machine.commandTail = "prog";
    machine.files.files["Pelorin.par"] =
        " 1 \r\n 500000 \r\n 71428 \r\n"
        "1.Zeile: LPTx, 2.Zeile: Z\x84hlergebnis f\x81r 5s, 3.Zeile Kontollzahl\r\n";
    machine.files.files["PROG.HEX"] = testing::exampleHexText();
    machine.keyboard.type("j");
    BitBangLink link(port, clock);
    Platform platform{PortCourse::ownName,
                      port,
                      link,
                      clock,
                      machine.display,
                      machine.keyboard,
                      machine.files,
                      machine.shell,
                      testing::commandWords(machine.commandTail)};

    EXPECT_EQ(runProgramSequence(platform), exit_status::signalBase + 15);
    ASSERT_GT(resetLevels.size(), 3000u);
    EXPECT_TRUE(resetLevels[2999]) << "the device was being programmed";
    EXPECT_FALSE(resetLevels.back()) << "reset released by the stop";
    port.release();
    EXPECT_EQ(gpio.writes.back(), (FakeGpioSystem::Values{0, 7}));
    EXPECT_TRUE(gpio.openDescriptors.empty());
}

}  // namespace
}  // namespace pelorin
