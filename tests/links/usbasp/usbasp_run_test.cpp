/*
 * Drives complete runs over the modelled USB bus and checks them from both ends: the status and
 * screen the user gets, and what the USBasp model and its simulated part recorded. A test builds a
 * bench, calls runOnUsbasp with the settings that differ from the defaults, then reads the model's
 * request log, pin state or flash. The first tests cover programming, reading, verifying and
 * locking; the later ones cover refusals, the choice between two devices, and faults or a signal
 * injected from a callback in the middle of a run.
 */
#include "links/usbasp/usbasp_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>

#include "end_to_end/programmed_memory.h"
#include "errors/exit_status.h"
#include "fakes/file_bytes.h"
#include "links/sim/device_line_driver.h"
#include "links/sim/simulated_device.h"
#include "os/signal_fixture.h"

namespace pelorin::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t transmitRequest = 3;
constexpr std::uint8_t disconnectRequest = 2;

// The lookup result is dereferenced unchecked, so the name has to be one that findDevicePart
// knows.
const DevicePart& partNamed(const char* name) {
    return *findDevicePart(name);
}

RunOptions operation(Operation operation, const char* readFileName = "") {
    RunOptions options;
    options.operation = operation;
    options.readFileName = readFileName;
    return options;
}

// Works on its own copy. For the 4 KB AT89S51 the bytes from 4096 up become FF, because
// FlashMemory has room for the larger part too.
FlashMemory erasedUpTo(FlashMemory memory, int memorySize) {
    std::fill(memory.begin() + memorySize, memory.end(), 0xFF);
    return memory;
}

int requestsOf(const UsbaspModel& model, std::uint8_t request) {
    return static_cast<int>(
        std::count(model.vendorRequests().begin(), model.vendorRequests().end(), request));
}

bool screenSays(const UsbaspRun& run, const std::string& text) {
    return run.text().find(text) != std::string::npos;
}

// The target runs its program once the USBasp has let go of every pin.
void expectTargetLetGo(const UsbaspModel& model) {
    EXPECT_FALSE(model.drivingLines());
    EXPECT_FALSE(model.lines().reset);
    EXPECT_FALSE(model.hung());
    EXPECT_EQ(model.resets(), 0);
}

// memorySize is where the part's own flash ends, and source is the path of the HEX file that gets
// programmed.
struct PartCase {
    const char* name;
    SimulatedPart part;
    int memorySize;
    const char* source;
};

class UsbaspProgramming : public ::testing::TestWithParam<PartCase> {};

// Found by its signature and named on row 1; row 3 names the USBasp, its place, its firmware
// and the SCK for the slowest crystal; no time base. Only the vendor interface is claimed,
// never an AVR block request sent, and the run ends with DISCONNECT.
TEST_P(UsbaspProgramming, ProgramsAToolchainsFileAndThePartHoldsExactlyIt) {
    // The flash starts out as 00 throughout, so a run that skipped the erase would leave 00 where
    // FF is expected.
    UsbaspBench bench(GetParam().part, {}, memoryFilledWith(0x00));
    const std::string hex = sourceFileBytes(GetParam().source);

    const UsbaspRun run = runOnUsbasp(bench.bus, {.hexFile = hex});

    EXPECT_EQ(run.status, exit_status::success) << run.text();
    EXPECT_EQ(run.screen[0], "     Baustein " + std::string(GetParam().name));
    // With no crystal given, the pace is that of 3 MHz: a phase of at least 3334 ns, which code 8
    // keeps with 5333 ns, and two such phases make 93.75 kHz. The \x84 is the screen's code for
    // the umlaut.
    EXPECT_EQ(run.screen[2],
              "     USBasp 0000, Bus 001 Ger\x84t 004, Firmware 1.11 (TPI SN UART), SCK 93.75 kHz");
    EXPECT_FALSE(screenSays(run, "Zeitbasis"));
    // Compares the complete flash: the file's bytes, FF in its gaps, and FF above the part's size.
    EXPECT_EQ(bench.model.part().memory(),
              erasedUpTo(erasedAndProgrammed(imageOfHexFile(hex)), GetParam().memorySize));
    EXPECT_EQ(bench.bus.interfacesClaimed(), std::vector<int>{0});
    EXPECT_EQ(bench.model.avrBlockRequests(), 0);
    EXPECT_EQ(bench.model.vendorRequests().front(), 127) << "GETCAPABILITIES first";
    EXPECT_EQ(bench.model.vendorRequests().back(), disconnectRequest);
    expectTargetLetGo(bench.model);
}

// Dropping the first four characters turns AT89S52 into the test name S52.
INSTANTIATE_TEST_SUITE_P(Parts, UsbaspProgramming,
                         ::testing::Values(PartCase{"AT89S52", SimulatedPart::at89s52, 8192,
                                                    "tests/image/fixtures/pattern.ihx"},
                                           PartCase{"AT89S51", SimulatedPart::at89s51, 4096,
                                                    "examples/blinker.hex"}),
                         [](const auto& info) { return std::string(info.param.name).substr(4); });

// With the crystal, the fastest code that keeps 8 crystal periods a phase with the margin:
// 375 kHz at 12 MHz (1.33 us against 0.83 us), 1.5 MHz at 33 MHz. The part at that crystal
// follows it.
TEST(UsbaspProgramming, TheCrystalSetsTheSckShownOnRowThree) {
    struct Case {
        std::uint32_t crystalHz;
        const char* sck;
    };
    for (const Case& test : {Case{12'000'000, "375 kHz"}, Case{33'000'000, "1.5 MHz"}}) {
        // The crystal is given twice: here to the simulated part, and below to the run, which
        // derives SCK from it. Both have to agree, or the part would be clocked at a pace meant
        // for another crystal.
        UsbaspBench bench(SimulatedPart::at89s52, {}, erasedFlash(), {},
                          {.crystalHz = test.crystalHz});
        const UsbaspRun run =
            runOnUsbasp(bench.bus, {.part = &partNamed("at89s52"), .crystalHz = test.crystalHz});
        EXPECT_EQ(run.status, exit_status::success) << run.text();
        EXPECT_TRUE(run.screen[2].ends_with(std::string(", SCK ") + test.sck)) << run.screen[2];
        // At 33 MHz, 8 periods and a quarter more are 303 ns, and code 12 keeps them with a phase
        // of 333 ns.
        EXPECT_EQ(bench.model.sckCodeInUse(), test.crystalHz == 12'000'000 ? 10 : 12);
    }
}

TEST(UsbaspOperations, ReadWritesTheWholeMemoryIntoTheFile) {
    // The flash is loaded with a real program beforehand, so an empty read could not pass for a
    // correct one.
    const FlashMemory memory =
        erasedAndProgrammed(imageOfHexFile(sourceFileBytes("tests/image/fixtures/pattern.ihx")));
    UsbaspBench bench(SimulatedPart::at89s52, {}, memory);
    MemoryFiles files;

    // Reading erases nothing, so the only key needed is the N for the closing question, not the
    // default "jn".
    const UsbaspRun run = runOnUsbasp(
        bench.bus, {.options = operation(Operation::read, "BACK.HEX"), .keys = "n"}, &files);

    EXPECT_EQ(run.status, exit_status::success) << run.text();
    // The file is decoded before the comparison, so its record length and line layout do not
    // matter.
    EXPECT_EQ(erasedAndProgrammed(imageOfHexFile(files.files["BACK.HEX"])), memory);
    expectTargetLetGo(bench.model);
}

TEST(UsbaspOperations, VerifyFindsEqualMemoryEqualAndAChangedByteDifferent) {
    const std::string hex = sourceFileBytes("examples/blinker.hex");
    FlashMemory memory = erasedUpTo(erasedAndProgrammed(imageOfHexFile(hex)), 4096);
    // The order matters: memory lives outside the loop and keeps the flipped bit, so the equal
    // case has to come first.
    for (const bool changed : {false, true}) {
        if (changed) {
            // present marks the addresses the file covers. Flipping a bit at the first of them
            // puts the difference where the file really has a byte to compare.
            const MemoryImage image = imageOfHexFile(hex);
            memory[std::find(image.present.begin(), image.present.end(), true) -
                   image.present.begin()] ^= 0x01;
        }
        UsbaspBench bench(SimulatedPart::at89s51, {}, memory);
        const UsbaspRun run = runOnUsbasp(
            bench.bus, {.options = operation(Operation::verify), .keys = "n", .hexFile = hex});
        EXPECT_EQ(run.status, changed ? exit_status::verifyFailed : exit_status::success)
            << run.text();
        EXPECT_EQ(bench.model.part().memory(), memory) << "nothing written";
    }
}

TEST(UsbaspOperations, LockSetsTheModeAfterAVerifiedRun) {
    UsbaspBench bench(SimulatedPart::at89s52);
    RunOptions options;
    // The operation stays at its default and PROG.HEX is the blinker, so this is an ordinary
    // programming run with a lock mode added.
    options.lockMode = 3;
    const UsbaspRun run = runOnUsbasp(bench.bus, {.options = options});
    EXPECT_EQ(run.status, exit_status::success) << run.text();
    // Mode 3 shows as the first two lock bits set and the third left alone.
    EXPECT_EQ(bench.model.part().lockBits(), (LockBits{true, true, false}));
    expectTargetLetGo(bench.model);
}

// Every refusal comes before the first frame, with its remedy, and the run ends with status 1.
struct RefusalCase {
    const char* name;
    // Runs on the finished bench before the run starts, for changes that the option structs below
    // do not make, such as unplugging the model. May stay empty.
    std::function<void(UsbaspBench&)> arrange{};
    UsbaspModelOptions model{};
    DeviceSettings device{};
    ModelBusOptions bus{};
    const char* partName = nullptr;  // PELORIN_DEVICE, or nothing
    // Pieces of text that must each appear somewhere on the last screen; their order is not
    // checked.
    std::vector<std::string> said{};
};

class UsbaspRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(UsbaspRefusal, ComesBeforeAnyFrameWithItsRemedy) {
    const RefusalCase& test = GetParam();
    UsbaspBench bench(SimulatedPart::at89s52, test.model, erasedFlash(), test.bus, test.device);
    // An empty std::function throws when called, hence the test.
    if (test.arrange) test.arrange(bench);
    const DevicePart* part = test.partName ? &partNamed(test.partName) : nullptr;

    const UsbaspRun run = runOnUsbasp(bench.bus, {.part = part});

    EXPECT_EQ(run.status, exit_status::errorReport);
    for (const std::string& line : test.said) EXPECT_TRUE(screenSays(run, line)) << run.text();
    // Counts TRANSMIT alone. Other vendor requests may have gone out before the refusal.
    EXPECT_EQ(requestsOf(bench.model, transmitRequest), 0);
    expectTargetLetGo(bench.model);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UsbaspRefusal,
    ::testing::Values(
        RefusalCase{.name = "NoneFound",
                    .arrange =
                        [](UsbaspBench& bench) {
                            // The USBasp goes and a foreign device takes its place on the bus, so
                            // that the refusal has something to list as present.
                            bench.model.unplug();
                            bench.bus.attachOther(
                                {.bus = 1, .address = 2, .vendorId = 0x046D, .productId = 0xC52B});
                        },
                    .said = {"Kein USBasp gefunden (USB 16c0:05dc, www.fischl.de USBasp).",
                             "Vorhanden: 001:002 046d:c52b",
                             "Abhilfe: den USBasp anstecken; lsusb zeigt ihn als 16c0:05dc."}},
        RefusalCase{.name = "NoPermission",
                    .bus = {.noAccess = true},
                    .said = {"Keine Berechtigung f\x81r den USBasp /dev/bus/usb/001/004.",
                             "ATTR{idVendor}==\"16c0\"", "GROUP=\"plugdev\""}},
        RefusalCase{.name = "Busy",
                    .bus = {.interfaceBusy = true},
                    .said = {"Der USBasp (Bus 001 Ger\x84t 004) ist belegt"}},
        RefusalCase{.name = "PartSilent",
                    .device = {.fault = DeviceFault::absent},
                    .said = {"Der Baustein antwortet dem USBasp nicht",
                             "MOSI 1, RST 5, SCK 7, MISO 9, GND"}},
        RefusalCase{.name = "OriginalFirmware",
                    .model = {.firmware = UsbaspFirmware::fischl2011},
                    .said = {"Version 1.04", "RST nur pulst",
                             "die Firmware dioannidis/usbasp 1.11 aufspielen"}},
        RefusalCase{.name = "AtmelIds",
                    .model = {.firmware = UsbaspFirmware::atmelIds},
                    .said = {"03eb:c7b4, Version 1.00", "RST nur pulst"}},
        RefusalCase{.name = "At89s8252",
                    .partName = "at89s8252",
                    .said = {"Den AT89S8252 kann dieser Programmer nicht programmieren",
                             "at89s52, at89s51"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The AT89S8252 is refused before the bus is even asked.
TEST(UsbaspRefusal, TheAt89s8252SendsNothingAtAll) {
    UsbaspBench bench(SimulatedPart::at89s52);
    runOnUsbasp(bench.bus, {.part = &partNamed("at89s8252")});
    EXPECT_EQ(bench.bus.transfersSubmitted(), 0);
}

TEST(UsbaspSelection, SeveralAndNoneChosenAreListedAndASerialNumberPicksOne) {
    // The two devices differ in serial number, place and part: 0000 at 001:004 holds an AT89S52,
    // 0001 at 003:007 an AT89S51. Row 1 of the screen therefore tells which of them a run used.
    UsbaspBench bench(SimulatedPart::at89s52, {.serialNumber = "0000"});
    UsbaspModel second(makeSimulatedPart({.part = SimulatedPart::at89s51}, erasedFlash()),
                       {.serialNumber = "0001"});
    bench.bus.attach(second, 3, 7);

    // With two candidates and no selection the run must refuse instead of taking the first one.
    const UsbaspRun refused = runOnUsbasp(bench.bus);
    EXPECT_EQ(refused.status, exit_status::errorReport);
    for (const char* line : {"2 USBasp gefunden:", "  Bus 001 Ger\x84t 004, Seriennummer 0000",
                             "  Bus 003 Ger\x84t 007, Seriennummer 0001", "PELORIN_USB=001:004"})
        EXPECT_TRUE(screenSays(refused, line)) << refused.text();

    // The serial number, the short place and the zero-padded place all have to lead to the second
    // device.
    for (const char* selection : {"0001", "3:7", "003:007"}) {
        const UsbaspRun picked = runOnUsbasp(bench.bus, {.selection = selection});
        EXPECT_EQ(picked.status, exit_status::success) << selection << picked.text();
        EXPECT_EQ(picked.screen[0], "     Baustein AT89S51") << selection;
    }
    // Checked after four runs, one refused and three on the other device: the one not chosen has
    // not received a single frame.
    EXPECT_EQ(requestsOf(bench.model, transmitRequest), 0);

    // A selection that matches neither device is an error, with no fallback to one that is there.
    const UsbaspRun unknown = runOnUsbasp(bench.bus, {.selection = "0002"});
    EXPECT_EQ(unknown.status, exit_status::errorReport);
    EXPECT_TRUE(screenSays(unknown, "PELORIN_USB=0002: kein USBasp")) << unknown.text();
}

// A fault during the run ends it with one line and status 1, soon: the device unplugged, or
// its firmware frozen so that a transfer times out.
TEST(UsbaspFaults, ADeviceGoneOrSilentMidRunEndsTheRunWithOneLine) {
    struct Case {
        const char* name;
        void (*fault)(UsbaspModel&);
        const char* line;
    };
    const Case cases[] = {
        {"unplugged", [](UsbaspModel& model) { model.unplug(); },
         "Die Verbindung zum USBasp ist abgerissen."},
        {"frozen", [](UsbaspModel& model) { model.freeze(); }, "Der USBasp antwortet nicht mehr."},
    };
    for (const Case& test : cases) {
        int transmits = 0;
        // The callback is part of the options the bench is built from, so it cannot name the model
        // yet. The pointer is filled in below, before the run sends its first request.
        UsbaspModel* faulty = nullptr;
        UsbaspBench bench(SimulatedPart::at89s52, {.onRequest = [&](const UsbControlSetup& setup) {
                              // Other requests do not count, because the && skips the increment
                              // for them. Comparing with == makes the fault strike once, at the
                              // 500th frame.
                              if (setup.request == transmitRequest && ++transmits == 500)
                                  test.fault(*faulty);
                          }});
        faulty = &bench.model;
        const auto start = std::chrono::steady_clock::now();
        // An image without FF gives all 8192 bytes to write, so the run is still busy when the
        // 500th frame goes out.
        const UsbaspRun run = runOnUsbasp(bench.bus, {.hexFile = fullImageHex()});
        // The run uses the real clock, so this bounds real waiting time; a retry after each
        // timeout could exceed it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << test.name;
        EXPECT_EQ(run.status, exit_status::errorReport) << test.name;
        EXPECT_TRUE(screenSays(run, test.line)) << test.name << run.text();
    }
}

// A raised SIGTERM would by default end the test program itself, so the run's own handling has to
// be in place when the callback fires.
class UsbaspStop : public ProgramSignals {};

// SIGTERM mid-run: the frames in flight are dropped, DISCONNECT lets the target run, 143.
TEST_F(UsbaspStop, AStopSignalMidRunDisconnectsAndEndsWith143) {
    int transmits = 0;
    UsbaspBench bench(SimulatedPart::at89s52, {.onRequest = [&](const UsbControlSetup& setup) {
                          // raise returns after the handler has run in this thread, so the stop is
                          // already noted when the 500th request carries on.
                          if (setup.request == transmitRequest && ++transmits == 500)
                              std::raise(SIGTERM);
                      }});
    const UsbaspRun run = runOnUsbasp(bench.bus, {.hexFile = fullImageHex()});
    EXPECT_EQ(run.status, exit_status::signalBase + SIGTERM) << run.text();
    // A stopped run has to take the same way out as a finished one, with DISCONNECT as its last
    // request; otherwise the target would stay held.
    EXPECT_EQ(bench.model.vendorRequests().back(), disconnectRequest);
    expectTargetLetGo(bench.model);
}

}  // namespace
}  // namespace pelorin::testing
