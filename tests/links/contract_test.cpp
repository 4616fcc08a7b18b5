// Every programmer goes through the same steps, each on its test double or fake: the claim
// leaves the target running, a refused claim drives nothing, a full programming run programs
// the simulated part, a read gives its memory back, and at the end and after a stop signal
// mid-run every line is low or programming mode is left. The line drivers go with the
// bit-bang link over them. A new driver or link is one row of the table.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "console/console.h"
#include "end_to_end/emulated_ppdev.h"
#include "fakes/block_link.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_keyboard.h"
#include "fakes/headless_display.h"
#include "image/hex_fixtures.h"
#include "image/hex_image.h"
#include "isp/programming_run.h"
#include "isp/reading_run.h"
#include "links/arduino/arduino_link.h"
#include "links/arduino/sketch_double.h"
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
#include "os/real_time_clock.h"
#include "os/signal_fixture.h"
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

// The simulated part, erased, seen by a test as the target sees its lines.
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

// A programmer with the simulated part behind it: its port, the link on it, the part it holds
// and how to stop a run of it midway. keep holds what they live on, so it goes last.
struct ProgrammerUnderTest {
    std::shared_ptr<void> keep;
    ProgrammerPort* port = nullptr;
    IspLink* link = nullptr;
    const DevicePart* part = nullptr;
    std::function<FlashMemory()> memory;
    std::function<bool()> holdsInReset;  // RST high: in programming mode or being pulsed
    std::function<bool()> released;      // every line low, or programming mode left
    std::function<bool()> untouched;     // nothing was ever driven to the part
    // Makes a stop signal come well into the programming.
    std::function<void(StoppingClock&)> stopMidRun;
    // The clock the run reads, where not the test's scripted one: a part behind a programmer
    // with a clock of its own erases and writes in real time.
    Clock* ownClock = nullptr;
};

// The bit-bang link over the driver, with the block-carrying double over it where blocks is
// set: the device commands then hand it whole runs of bytes.
struct BitBangBench {
    BitBangBench(DriverUnderTest driverUnderTest, StoppingClock& clock)
        : tested(std::move(driverUnderTest)),
          bitBang(*tested.driver, clock),
          blocks(bitBang, clock) {}
    DriverUnderTest tested;
    BitBangLink bitBang;
    testing::BlockCarryingLink blocks;
};

// A stop comes once the clock has been read so often that the programming is well under way.
ProgrammerUnderTest bitBangOver(DriverUnderTest driver, StoppingClock& clock, bool blocks = false) {
    auto bench = std::make_shared<BitBangBench>(std::move(driver), clock);
    const Target target = bench->tested.target;
    IspLink* link = blocks ? static_cast<IspLink*>(&bench->blocks) : &bench->bitBang;
    return {bench,
            bench->tested.driver.get(),
            link,
            &defaultDevicePart(),
            target.memory,
            [target] { return target.lines().reset; },
            [target] { return target.lines() == linesLow; },
            target.untouched,
            [](StoppingClock& stopping) { stopping.stopAfterReadings = 3'000; }};
}

template <DriverUnderTest (*make)(const ScriptedClock&)>
ProgrammerUnderTest bitBangOn(StoppingClock& clock) {
    return bitBangOver(make(clock), clock);
}

ProgrammerUnderTest ppdevProgrammer(StoppingClock& clock) {
    return bitBangOver(ppdevPort(clock, {}), clock);
}
ProgrammerUnderTest ppdevHeldByThePrinterDriver(StoppingClock& clock) {
    return bitBangOver(ppdevPort(clock, {.heldByPrinterDriver = true}), clock);
}
ProgrammerUnderTest gpioProgrammer(StoppingClock& clock) {
    return bitBangOver(gpioHeader(clock, ""), clock);
}
ProgrammerUnderTest gpioOnAChipThatIsNotThere(StoppingClock& clock) {
    return bitBangOver(gpioHeader(clock, "gpiochip7"), clock);
}

ProgrammerUnderTest blocksOnTheBoard(StoppingClock& clock) {
    return bitBangOver(simulatedBoard(clock), clock, true);
}

// The ArduinoISP sketch's double with an AT89S51 (the half memory reads in half the time), at
// 115200 baud, through the link as the backend table makes it. A stop signal comes to this
// thread once the sketch has taken 60 universal instructions.
struct ArduinoBench {
    explicit ArduinoBench(testing::SketchDoubleOptions options)
        : sketchDouble(std::move(options)),
          sketch(sketchDouble.devicePath(), 115200, {.deviceCode = 0xE0, .flashBytes = 4096}) {}
    ~ArduinoBench() {
        watching = false;
        if (watcher.joinable()) watcher.join();
    }

    void stopAfterUniversals(int count) {
        const pthread_t runner = pthread_self();
        watcher = std::thread([this, runner, count] {
            while (watching && sketchDouble.universalCount() < count)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (watching) pthread_kill(runner, SIGTERM);
        });
    }

    testing::SketchDouble sketchDouble;
    ArduinoSketch sketch;
    ArduinoLink link{sketch};
    RealTimeClock clock;
    std::atomic<bool> watching = true;
    std::thread watcher;
};

ProgrammerUnderTest arduinoWith(testing::SketchDoubleOptions options) {
    options.device.part = SimulatedPart::at89s51;
    options.baudRate = 115200;
    auto bench = std::make_shared<ArduinoBench>(std::move(options));
    const testing::SketchDouble& part = bench->sketchDouble;
    return {bench,
            &bench->sketch,
            &bench->link,
            findDevicePart("at89s51"),
            [&part] { return part.memory(); },
            [&part] { return part.targetResetHigh(); },
            [&part] { return !part.inProgrammingMode() && !part.targetResetHigh(); },
            [&part] { return part.universalCount() == 0 && !part.targetResetHigh(); },
            [bench = bench.get()](StoppingClock&) { bench->stopAfterUniversals(60); },
            &bench->clock};
}

ProgrammerUnderTest arduinoProgrammer(StoppingClock&) {
    return arduinoWith({});
}
// Another STK500 programmer answers the sign-on: the claim refuses it before programming mode.
ProgrammerUnderTest anotherStk500Programmer(StoppingClock&) {
    return arduinoWith({.signOn = "STK500"});
}

struct ProgrammerRow {
    const char* name;
    ProgrammerUnderTest (*make)(StoppingClock& clock);
    // One of the same kind whose claim is refused; nothing for one that cannot refuse.
    ProgrammerUnderTest (*makeRefused)(StoppingClock& clock);
};

const ProgrammerRow programmerRows[] = {
    {"SimulatedBoard", bitBangOn<simulatedBoard>, nullptr},
    {"TraceOverTheBoard", bitBangOn<tracedBoard>, nullptr},
    {"Ppdev", ppdevProgrammer, ppdevHeldByThePrinterDriver},
    {"Gpio", gpioProgrammer, gpioOnAChipThatIsNotThere},
    {"Arduino", arduinoProgrammer, anotherStk500Programmer},
    {"BlocksOverTheBoard", blocksOnTheBoard, nullptr},
};

// examples/runlight.ihx with erase, as the sequence programs it.
class ExampleRun {
public:
    ExampleRun() {
        testing::TextInput hexFile(testing::exampleHexText());
        state.memoryImage = readHexImage(hexFile);
        state.timeBase = 0.5f;
        state.eraseAnswer = "J";
        console.setTextWindow(8, 24);
    }
    ProgrammingOutcome program(const ProgrammerUnderTest& tested, Clock& clock) {
        tested.link->useTimeBase(state.timeBase);
        return programImage(console, device(tested, clock), *tested.part, state);
    }
    std::optional<std::vector<std::uint8_t>> read(const ProgrammerUnderTest& tested, Clock& clock) {
        return readDevice(console, device(tested, clock), *tested.part);
    }
    static DeviceLink device(const ProgrammerUnderTest& tested, Clock& clock) {
        return {*tested.link, tested.ownClock ? *tested.ownClock : clock};
    }
    bool holdsTheFile(const FlashMemory& memory, const DevicePart& part) const {
        for (int address = 0; address < part.memorySize; ++address) {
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

// With the program's signal handlers, which turn SIGTERM into a stop request.
class ProgrammerContract : public testing::ProgramSignals,
                           public ::testing::WithParamInterface<ProgrammerRow> {
protected:
    ProgrammerContract() { clock.step = 0.001f; }
    StoppingClock clock;
};

TEST_P(ProgrammerContract, ClaimLeavesTheTargetRunning) {
    const ProgrammerUnderTest tested = GetParam().make(clock);
    tested.port->claim({1, 0x378});
    EXPECT_TRUE(tested.released());
    tested.port->release();
}

TEST_P(ProgrammerContract, RefusedClaimDrivesNothing) {
    if (!GetParam().makeRefused) GTEST_SKIP() << "this programmer's claim cannot be refused";
    const ProgrammerUnderTest tested = GetParam().makeRefused(clock);
    EXPECT_THROW(tested.port->claim({1, 0x378}), Refusal);
    tested.port->release();
    EXPECT_TRUE(tested.untouched());
}

TEST_P(ProgrammerContract, FullRunProgramsThePartAndEndsReleased) {
    const ProgrammerUnderTest tested = GetParam().make(clock);
    tested.port->claim({1, 0x378});
    ExampleRun run;
    EXPECT_EQ(run.program(tested, clock), ProgrammingOutcome::complete);
    tested.link->releaseTarget();
    EXPECT_TRUE(tested.released());
    tested.port->release();
    EXPECT_TRUE(run.holdsTheFile(tested.memory(), *tested.part));
}

TEST_P(ProgrammerContract, ReadGivesThePartsMemoryBack) {
    const ProgrammerUnderTest tested = GetParam().make(clock);
    tested.port->claim({1, 0x378});
    ExampleRun run;
    ASSERT_EQ(run.program(tested, clock), ProgrammingOutcome::complete);
    const auto read = run.read(tested, clock);
    tested.link->releaseTarget();
    EXPECT_TRUE(tested.released());
    tested.port->release();
    ASSERT_TRUE(read);
    const FlashMemory memory = tested.memory();
    EXPECT_EQ(*read,
              std::vector<std::uint8_t>(memory.begin(), memory.begin() + tested.part->memorySize));
    EXPECT_TRUE(run.holdsTheFile(memory, *tested.part));
}

TEST_P(ProgrammerContract, StopSignalMidRunStillEndsReleased) {
    const ProgrammerUnderTest tested = GetParam().make(clock);
    tested.port->claim({1, 0x378});
    ExampleRun run;
    tested.stopMidRun(clock);
    EXPECT_THROW(run.program(tested, clock), StopRequested);
    EXPECT_TRUE(tested.holdsInReset()) << "the part was being programmed";
    tested.link->releaseTarget();
    EXPECT_TRUE(tested.released());
    tested.port->release();
}

INSTANTIATE_TEST_SUITE_P(Programmers, ProgrammerContract, ::testing::ValuesIn(programmerRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelorin
