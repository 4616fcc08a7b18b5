// Every line driver and every link goes through the same steps: the claim leaves the lines low,
// a refused claim drives nothing, a full run programs the simulated part, and the lines are low
// at the end and after a stop signal. A new driver or link is one row of its table.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

#include "console/console.h"
#include "end_to_end/emulated_ppdev.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_keyboard.h"
#include "fakes/headless_display.h"
#include "image/hex_fixtures.h"
#include "image/hex_image.h"
#include "isp/programming_run.h"
#include "links/bitbang_link.h"
#include "links/gpio/fake_gpio_system.h"
#include "links/gpio/gpio_line_driver.h"
#include "links/gpio/gpio_target_run.h"
#include "links/parallel/isp_wiring.h"
#include "links/parallel/parallel_line_driver.h"
#include "links/parallel/ppdev_port.h"
#include "links/sim/at89s8252_device.h"
#include "links/sim/sim_board.h"
#include "links/vcd_trace.h"
#include "platform/stop_request.h"

namespace pelorin {
namespace {

using testing::ScriptedClock;

// A clock that raises the stop request once it has been read a given number of times, as the
// real one does once SIGTERM arrived.
class StoppingClock : public ScriptedClock {
public:
    float clockSeconds() override {
        if (stopAfterReadings > 0 && readings >= stopAfterReadings) throw StopRequested{15};
        return ScriptedClock::clockSeconds();
    }
    long stopAfterReadings = 0;
};

// The simulated AT89S8252, erased, seen by a test as the target sees its lines.
struct Target {
    std::function<IspLines()> lines;
    std::function<FlashMemory()> memory;
    std::function<bool()> untouched;  // nothing was ever driven or granted
};

// A driver with the target behind it; keep holds what both live on, so it goes last.
struct DriverUnderTest {
    std::shared_ptr<void> keep;
    std::unique_ptr<LineDriver> driver;
    Target target;
};

// The device model on the scripted clock, noting the lines it was last driven with.
class WatchedDevice : public TargetDevice {
public:
    WatchedDevice(std::shared_ptr<At89s8252Device> device, IspLines& lines)
        : device_(std::move(device)), lines_(lines) {}
    void driveLines(IspLines lines, std::uint64_t nowNs) override {
        lines_ = lines;
        device_->driveLines(lines, nowNs);
    }
    bool misoHigh(std::uint64_t nowNs) override { return device_->misoHigh(nowNs); }

private:
    std::shared_ptr<At89s8252Device> device_;
    IspLines& lines_;
};

struct SimulatedBench {
    explicit SimulatedBench(const ScriptedClock& clock)
        : device(std::make_shared<At89s8252Device>(DeviceSettings{}, erasedFlash())),
          board(std::make_unique<SimBoard>(
              [this] { return std::make_unique<WatchedDevice>(device, lines); },
              [&clock] { return clock.nowNs(); })) {}
    std::shared_ptr<At89s8252Device> device;
    IspLines lines{.reset = true, .sck = true, .mosi = true};  // not yet driven
    std::unique_ptr<SimBoard> board;
};

DriverUnderTest simulatedBoard(const ScriptedClock& clock) {
    auto bench = std::make_shared<SimulatedBench>(clock);
    return {bench,
            std::move(bench->board),
            {[bench] { return bench->lines; }, [bench] { return bench->device->memory(); },
             [bench] {
                 return bench->lines == IspLines{true, true, true};
             }}};
}

DriverUnderTest tracedBoard(const ScriptedClock& clock) {
    DriverUnderTest board = simulatedBoard(clock);
    auto dump = std::make_unique<std::ostringstream>();
    board.driver = std::make_unique<VcdTrace>(
        std::move(board.driver), std::move(dump), [&clock] { return clock.nowNs(); }, "today");
    return board;
}

// The ppdev driver on the port that the end-to-end tests serve through FUSE, here called
// directly: the same ioctls, the same board, its device on the scripted clock.
class EmulatedDeviceFiles : public DeviceFiles {
public:
    explicit EmulatedDeviceFiles(testing::EmulatedPpdev& port) : port_(port) {}
    std::string readText(const std::string&) override { return "888\t1912\n"; }
    int openReadWrite(const std::string&) override { return static_cast<int>(port_.open()); }
    int control(int descriptor, unsigned long request, void* argument) override {
        std::uint8_t* bytes = static_cast<std::uint8_t*>(argument);
        const testing::PpdevAnswer answer = port_.control(
            static_cast<std::uint64_t>(descriptor), request,
            bytes ? std::span<const std::uint8_t>(bytes, 1) : std::span<const std::uint8_t>());
        if (answer.result == 0 && bytes) *bytes = answer.value;
        return answer.result;
    }
    void close(int descriptor) override { port_.close(static_cast<std::uint64_t>(descriptor)); }

private:
    testing::EmulatedPpdev& port_;
};

DriverUnderTest ppdevPort(const ScriptedClock& clock, testing::PpdevFaults faults) {
    auto port = std::make_shared<testing::EmulatedPpdev>(DeviceSettings{}, erasedFlash(), faults,
                                                         [&clock] { return clock.nowNs(); });
    auto driver = std::make_unique<ParallelLineDriver>(
        std::make_unique<PpdevPort>(std::make_unique<EmulatedDeviceFiles>(*port)), ispWiring);
    const auto lines = [port] {
        const std::uint8_t data = port->dataRegister();
        return IspLines{.reset = (data & ispWiring.resetMask()) != 0,
                        .sck = (data & ispWiring.sckMask()) != 0,
                        .mosi = (data & ispWiring.mosiMask()) != 0};
    };
    return {port,
            std::move(driver),
            {lines, [port] { return port->memory(); },
             [port] { return port->record().registerWrites == 0; }}};
}

struct GpioBench {
    explicit GpioBench(const ScriptedClock& clock) : target(clock) {}
    testing::GpioTarget target;
    testing::FakeGpioSystem* gpio = nullptr;
};

// The GPIO driver on the fake kernel interface, the device on the Raspberry Pi header's lines.
DriverUnderTest gpioHeader(const ScriptedClock& clock, const std::string& chip) {
    auto bench = std::make_shared<GpioBench>(clock);
    auto system = std::make_unique<testing::FakeGpioSystem>();
    system->chips = {testing::fakeChip("gpiochip0", "pinctrl-bcm2835", 54)};
    system->outputsChanged = [target =
                                  &bench->target](const std::map<std::uint32_t, bool>& levels) {
        target->drivePins(levels.at(10), levels.at(25), levels.at(11));
    };
    system->inputHigh = [target = &bench->target](std::uint32_t offset) {
        return offset == 9 && target->misoHigh();
    };
    bench->gpio = system.get();
    GpioSelection selection;
    selection.chip = chip;
    auto driver = std::make_unique<GpioLineDriver>(std::move(system), selection);
    // The fake lives as long as the driver, which the test owns.
    testing::FakeGpioSystem* gpio = bench->gpio;
    return {bench,
            std::move(driver),
            {[gpio] {
                 return IspLines{
                     .reset = gpio->level(25), .sck = gpio->level(11), .mosi = gpio->level(10)};
             },
             [bench] { return bench->target.memory(); },
             [gpio] { return gpio->writes.empty() && gpio->granted().empty(); }}};
}

struct DriverRow {
    const char* name;
    std::function<DriverUnderTest(const ScriptedClock&)> make;
    // A driver of the same kind whose claim is refused; nothing for one that cannot refuse.
    std::function<DriverUnderTest(const ScriptedClock&)> makeRefused;
};

const DriverRow driverRows[] = {
    {"SimulatedBoard", simulatedBoard, nullptr},
    {"TraceOverTheBoard", tracedBoard, nullptr},
    {"Ppdev", [](const ScriptedClock& clock) { return ppdevPort(clock, {}); },
     [](const ScriptedClock& clock) { return ppdevPort(clock, {.heldByPrinterDriver = true}); }},
    {"Gpio", [](const ScriptedClock& clock) { return gpioHeader(clock, ""); },
     [](const ScriptedClock& clock) { return gpioHeader(clock, "gpiochip7"); }},
};

// examples/runlight.ihx with erase, as the sequence programs it, at 1 ms a reading.
class ExampleRun {
public:
    ExampleRun() {
        testing::TextInput hexFile(testing::exampleHexText());
        state.memoryImage = readHexImage(hexFile);
        state.timeBase = 0.5f;
        state.eraseAnswer = "J";
        console.setTextWindow(8, 24);
    }
    ProgrammingOutcome program(IspLink& link, Clock& clock) {
        link.useTimeBase(state.timeBase);
        return programImage(console, {link, clock}, defaultDevicePart(), state);
    }
    bool holdsTheFile(const FlashMemory& memory) const {
        for (int address = 0; address < flashSize; ++address) {
            const bool present = state.memoryImage.present[address] != 0;
            if (memory[address] != (present ? state.memoryImage.value[address] : 0xFF))
                return false;
        }
        return true;
    }

    RunState state;
    testing::HeadlessDisplay display;
    testing::ScriptedKeyboard keyboard;
    Console console{display, keyboard};
};

class LineDriverContract : public ::testing::TestWithParam<DriverRow> {
protected:
    LineDriverContract() { clock.step = 0.001f; }
    StoppingClock clock;
};

TEST_P(LineDriverContract, ClaimLeavesEveryLineLow) {
    DriverUnderTest tested = GetParam().make(clock);
    tested.driver->claim({1, 0x378});
    EXPECT_EQ(tested.target.lines(), linesLow);
    tested.driver->release();
}

TEST_P(LineDriverContract, RefusedClaimDrivesNothing) {
    if (!GetParam().makeRefused) GTEST_SKIP() << "this driver's claim cannot be refused";
    DriverUnderTest tested = GetParam().makeRefused(clock);
    EXPECT_THROW(tested.driver->claim({1, 0x378}), Refusal);
    tested.driver->release();
    EXPECT_TRUE(tested.target.untouched());
}

TEST_P(LineDriverContract, FullRunProgramsThePartAndEndsWithEveryLineLow) {
    DriverUnderTest tested = GetParam().make(clock);
    tested.driver->claim({1, 0x378});
    BitBangLink link(*tested.driver, clock);
    ExampleRun run;
    EXPECT_EQ(run.program(link, clock), ProgrammingOutcome::complete);
    link.releaseTarget();
    EXPECT_EQ(tested.target.lines(), linesLow);
    tested.driver->release();
    EXPECT_TRUE(run.holdsTheFile(tested.target.memory()));
}

TEST_P(LineDriverContract, StopSignalMidRunStillEndsWithEveryLineLow) {
    DriverUnderTest tested = GetParam().make(clock);
    tested.driver->claim({1, 0x378});
    BitBangLink link(*tested.driver, clock);
    ExampleRun run;
    clock.stopAfterReadings = 3'000;  // well into the programming
    EXPECT_THROW(run.program(link, clock), StopRequested);
    EXPECT_TRUE(tested.target.lines().reset) << "the device was being programmed";
    link.releaseTarget();
    EXPECT_EQ(tested.target.lines(), linesLow);
    tested.driver->release();
}

INSTANTIATE_TEST_SUITE_P(Drivers, LineDriverContract, ::testing::ValuesIn(driverRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A link with the simulated part behind it.
struct LinkUnderTest {
    std::shared_ptr<void> keep;
    std::unique_ptr<IspLink> link;
    Target target;
};

struct LinkRow {
    const char* name;
    std::function<LinkUnderTest(StoppingClock&)> make;
};

LinkUnderTest bitBangOnTheBoard(StoppingClock& clock) {
    auto board = std::make_shared<DriverUnderTest>(simulatedBoard(clock));
    board->driver->claim({});
    return {board, std::make_unique<BitBangLink>(*board->driver, clock), board->target};
}

const LinkRow linkRows[] = {
    {"BitBang", bitBangOnTheBoard},
};

class LinkContract : public ::testing::TestWithParam<LinkRow> {
protected:
    LinkContract() { clock.step = 0.001f; }
    StoppingClock clock;
};

TEST_P(LinkContract, FullRunProgramsThePartAndTheReleaseLetsItRun) {
    LinkUnderTest tested = GetParam().make(clock);
    ExampleRun run;
    EXPECT_EQ(run.program(*tested.link, clock), ProgrammingOutcome::complete);
    tested.link->releaseTarget();
    EXPECT_FALSE(tested.target.lines().reset);
    EXPECT_TRUE(run.holdsTheFile(tested.target.memory()));
}

// After a stop every reading of the clock raises it again: the release must not need one.
TEST_P(LinkContract, ReleaseAfterAStopSignalLetsThePartRun) {
    LinkUnderTest tested = GetParam().make(clock);
    ExampleRun run;
    clock.stopAfterReadings = 3'000;
    EXPECT_THROW(run.program(*tested.link, clock), StopRequested);
    tested.link->releaseTarget();
    EXPECT_FALSE(tested.target.lines().reset);
}

INSTANTIATE_TEST_SUITE_P(Links, LinkContract, ::testing::ValuesIn(linkRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelorin
