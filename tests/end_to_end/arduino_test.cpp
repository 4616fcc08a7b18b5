#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "end_to_end/child_view.h"
#include "end_to_end/program_run.h"
#include "end_to_end/programmed_memory.h"
#include "fakes/file_bytes.h"
#include "links/arduino/sketch_double.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using testing::Environment;
using testing::erasedAndProgrammed;
using testing::imageOfHexFile;
using testing::runPiped;
using testing::SketchDouble;
using testing::SketchDoubleOptions;
using testing::sourceFileBytes;

// The rebuilt sketch's rate keeps the runs short; the pacing is the same at every rate.
constexpr std::uint32_t testRate = 115200;

SketchDoubleOptions at(SimulatedPart part, SketchDoubleOptions options = {}) {
    options.device.part = part;
    options.baudRate = testRate;
    return options;
}

Environment onTheArduino(const SketchDouble& sketch, Environment extra = {}) {
    extra["PELORIN_PORT"] = "arduino";
    extra["PELORIN_TTY"] = sketch.devicePath();
    extra["PELORIN_BAUD"] = std::to_string(testRate);
    return extra;
}

FlashMemory erasedUpTo(FlashMemory memory, int memorySize) {
    std::fill(memory.begin() + memorySize, memory.end(), 0xFF);
    return memory;
}

struct PartCase {
    const char* name;
    SimulatedPart part;
    const char* partName;
    int memorySize;
    const char* source;
    const char* hexName;
};

class ArduinoEndToEnd : public ::testing::TestWithParam<PartCase> {};

// Row 3 names the device, the rate and the sketch's version, and no time base follows.
TEST_P(ArduinoEndToEnd, ProgramsAToolchainsFileAndThePartHoldsExactlyIt) {
    testing::RunDirectory directory;
    const std::string hex = sourceFileBytes(GetParam().source);
    directory.write(GetParam().hexName, hex);
    SketchDouble sketch(at(GetParam().part, {.memory = testing::memoryFilledWith(0x00)}));

    const auto run = runPiped(directory, {GetParam().hexName}, "jn",
                              onTheArduino(sketch, {{"PELORIN_DEVICE", GetParam().partName}}));

    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find("     Arduino " + sketch.devicePath() + ", " +
                              std::to_string(testRate) + " Baud, ArduinoISP 1.18\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Zeitbasis"), std::string::npos) << run.output;
    EXPECT_EQ(sketch.memory(),
              erasedUpTo(erasedAndProgrammed(imageOfHexFile(hex)), GetParam().memorySize));
    EXPECT_FALSE(sketch.inProgrammingMode());
    EXPECT_FALSE(sketch.targetResetHigh());
    EXPECT_FALSE(sketch.overrun());
}

INSTANTIATE_TEST_SUITE_P(Parts, ArduinoEndToEnd,
                         ::testing::Values(PartCase{"S52Sdcc", SimulatedPart::at89s52, "at89s52",
                                                    8192, "tests/image/fixtures/pattern.ihx",
                                                    "pattern.ihx"},
                                           PartCase{"S51As31", SimulatedPart::at89s51, "at89s51",
                                                    4096, "examples/blinker.hex", "blinker.hex"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArduinoEndToEnd, WithoutPelorinDeviceThePartIsFoundBySignatureAndNamedOnRowOne) {
    testing::RunDirectory directory;
    SketchDouble sketch(at(SimulatedPart::at89s51));
    const auto run = runPiped(directory, {"blinker"}, "jn", onTheArduino(sketch));
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_TRUE(run.output.starts_with("     Baustein AT89S51\n\n     Arduino ")) << run.output;
    EXPECT_EQ(
        sketch.memory(),
        erasedUpTo(erasedAndProgrammed(imageOfHexFile(sourceFileBytes("examples/blinker.hex"))),
                   4096));
}

// Lock mode 3 hides the signature until Chip Erase clears it: the signature read after the
// erase names the part, which the run then programs; row 1 and the log name it too.
TEST(ArduinoEndToEnd, ALockedPartNotNamedIsFoundByTheSignatureAfterTheErase) {
    testing::RunDirectory directory;
    SketchDouble sketch(
        at(SimulatedPart::at89s51, {.device = {.fault = DeviceFault::locked, .lockMode = 3},
                                    .memory = testing::memoryFilledWith(0x00)}));
    const auto run =
        runPiped(directory, {"--log=chips.csv", "blinker"}, "jn", onTheArduino(sketch));
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_TRUE(run.output.starts_with("     Baustein AT89S51\n")) << run.output;
    EXPECT_EQ(run.output.find("statt"), std::string::npos) << run.output;
    EXPECT_NE(directory.read("chips.csv").find(",AT89S51,1E 51 06,"), std::string::npos)
        << directory.read("chips.csv");
    EXPECT_EQ(
        sketch.memory(),
        erasedUpTo(erasedAndProgrammed(imageOfHexFile(sourceFileBytes("examples/blinker.hex"))),
                   4096));
}

// A part that PELORIN_DEVICE names still holds: another signature stops the run, nothing written.
TEST(ArduinoEndToEnd, ANamedPartStillHoldsAndAnotherSignatureStopsTheRun) {
    testing::RunDirectory directory;
    SketchDouble sketch(at(SimulatedPart::at89s51));
    const auto run = runPiped(directory, {"blinker"}, "jn",
                              onTheArduino(sketch, {{"PELORIN_DEVICE", "at89s52"}}));
    EXPECT_EQ(run.status, 2) << run.output << run.errors;
    EXPECT_NE(run.output.find("Signatur 1E 51 06: AT89S51 statt AT89S52"), std::string::npos)
        << run.output;
    EXPECT_EQ(sketch.memory(), erasedFlash());
    EXPECT_FALSE(sketch.inProgrammingMode());
}

// The five-second measurement is not needed: a parameter file stays as it was, a missing one
// missing.
TEST(ArduinoEndToEnd, LeavesPelorinParAsItIs) {
    testing::RunDirectory directory;
    directory.write("Pelorin.par", "2\r\n12345\r\n");
    SketchDouble sketch(at(SimulatedPart::at89s52));
    const auto run = runPiped(directory, {"blinker"}, "jn", onTheArduino(sketch));
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_EQ(directory.read("Pelorin.par"), "2\r\n12345\r\n");

    testing::RunDirectory withoutParameters;
    std::filesystem::remove(withoutParameters.path() / "Pelorin.par");
    SketchDouble again(at(SimulatedPart::at89s52));
    const auto start = std::chrono::steady_clock::now();
    const auto second = runPiped(withoutParameters, {"blinker"}, "jn", onTheArduino(again));
    EXPECT_EQ(second.status, 0) << second.output << second.errors;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(withoutParameters.holds("Pelorin.par"));
}

// The board is asked first which firmware it runs (pelorin's own carries the part); once the
// sketch answers, the part is refused before a frame reaches it.
TEST(ArduinoEndToEnd, TheAt89s8252IsRefusedOnceTheSketchAnswersBeforeAFrameIsSent) {
    testing::RunDirectory directory;
    SketchDouble sketch(at(SimulatedPart::at89s52));
    const auto run = runPiped(directory, {"blinker"}, "jn",
                              onTheArduino(sketch, {{"PELORIN_DEVICE", "at89s8252"}}));
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_NE(run.output.find("Den AT89S8252 kann dieser Programmer nicht programmieren"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("at89s52, at89s51"), std::string::npos) << run.output;
    EXPECT_EQ(sketch.universalCount(), 0);
    EXPECT_FALSE(sketch.inProgrammingMode());
}

struct CrystalCase {
    const char* name;
    const char* crystal;
    int status;
    const char* shown;  // UTF-8, on standard output or error
};

class ArduinoCrystal : public ::testing::TestWithParam<CrystalCase> {};

// Without PELORIN_DEVICE the crystal is judged by the parts this link carries, not by the
// AT89S8252 that it cannot program: a refusal comes before anything is sent.
TEST_P(ArduinoCrystal, WithoutPelorinDeviceIsJudgedByThePartsTheLinkCarries) {
    testing::RunDirectory directory;
    SketchDouble sketch(at(SimulatedPart::at89s52));
    const auto run = runPiped(directory, {"blinker"}, "jn",
                              onTheArduino(sketch, {{"PELORIN_CRYSTAL", GetParam().crystal}}));
    EXPECT_EQ(run.status, GetParam().status) << run.output << run.errors;
    EXPECT_NE((run.output + run.errors).find(GetParam().shown), std::string::npos)
        << run.output << run.errors;
    if (run.status != 0) {
        EXPECT_EQ(sketch.bytesReceived(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ArduinoCrystal,
    ::testing::Values(CrystalCase{"AboveTheS8252", "30", 0, "     Quarz 30 MHz (PELORIN_CRYSTAL)"},
                      CrystalCase{"AboveTheS52", "40", 1,
                                  "pelorin: PELORIN_CRYSTAL=40 ist f\u00FCr den AT89S52 "
                                  "ung\u00FCltig.\npelorin: M\u00F6gliche Werte: 3 bis 33 "}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    bool asNobody;
    const char* device;  // nothing: the double's
    const char* firstLine;
};

class ArduinoRefusal : public ::testing::TestWithParam<RefusedCase> {};

// The kernel's answer to the program's own open: no such file, or a pseudo-terminal of root's
// that the user nobody may not open.
TEST_P(ArduinoRefusal, EndsWith1BeforeAnythingIsSent) {
    if (GetParam().asNobody && ::geteuid() != 0) GTEST_SKIP() << "becoming nobody needs root";
    testing::RunDirectory directory;
    SketchDouble sketch(at(SimulatedPart::at89s52));
    const std::string device = GetParam().device ? GetParam().device : sketch.devicePath();
    Environment settings = onTheArduino(sketch);
    settings["PELORIN_TTY"] = device;
    const auto run = runPiped(
        directory, {"blinker"}, "jn", settings,
        GetParam().asNobody ? testing::ChildSetup(testing::becomeNobody) : testing::ChildSetup());
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    std::string expected = GetParam().firstLine;
    expected.replace(expected.find("DEVICE"), 6, device);
    EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
    EXPECT_EQ(sketch.bytesReceived(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArduinoRefusal,
    ::testing::Values(RefusedCase{"NoSuchDevice", false, "/dev/ttyACM-pelorin",
                                  "Die serielle Schnittstelle DEVICE gibt es nicht."},
                      RefusedCase{"NoPermission", true, nullptr,
                                  "Keine Berechtigung f\xC3\xBCr DEVICE."}),
    [](const auto& info) { return std::string(info.param.name); });

// A serial monitor that opened the port before the run: cat, reading what the sketch would
// answer. It is named with its process number, and nothing is sent.
TEST(ArduinoEndToEnd, AProcessHoldingThePortOpenIsNamedBeforeAnythingIsSent) {
    testing::RunDirectory directory;
    SketchDouble sketch(at(SimulatedPart::at89s52));
    const pid_t monitor = fork();
    if (monitor == 0) {
        execlp("cat", "cat", sketch.devicePath().c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(monitor, 0);
    // Until cat has the port open: its descriptor 3.
    const std::string held = "/proc/" + std::to_string(monitor) + "/fd/3";
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!std::filesystem::exists(held) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(5ms);

    const auto run = runPiped(directory, {"blinker"}, "jn", onTheArduino(sketch));
    kill(monitor, SIGKILL);
    waitpid(monitor, nullptr, 0);

    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_NE(run.output.find(sketch.devicePath() + " ist von PID " + std::to_string(monitor) +
                              " (cat) ge\u00F6ffnet"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("kill " + std::to_string(monitor)), std::string::npos) << run.output;
    EXPECT_EQ(sketch.bytesReceived(), 0u);
}

// A program image long enough that a fault can come in its middle.
constexpr const char* longFile = "tests/image/fixtures/pattern.ihx";

struct MidRunFault {
    const char* name;
    SketchDoubleOptions options;
    const char* line;       // UTF-8
    bool sketchStillThere;  // and so told to leave programming mode
};

void PrintTo(const MidRunFault& fault, std::ostream* out) {
    *out << fault.name;
}

class ArduinoMidRun : public ::testing::TestWithParam<MidRunFault> {};

TEST_P(ArduinoMidRun, EndsWithOneLineAndStatus1WithoutHanging) {
    testing::RunDirectory directory;
    directory.write("pattern.ihx", sourceFileBytes(longFile));
    SketchDouble sketch(at(SimulatedPart::at89s52, GetParam().options));
    const auto start = std::chrono::steady_clock::now();
    const auto run = runPiped(directory, {"pattern.ihx"}, "jn",
                              onTheArduino(sketch, {{"PELORIN_DEVICE", "at89s52"}}));
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_NE(run.output.find(GetParam().line), std::string::npos) << run.output;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    if (GetParam().sketchStillThere) {
        EXPECT_FALSE(sketch.inProgrammingMode());
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, ArduinoMidRun,
                         ::testing::Values(MidRunFault{"DeviceVanishes",
                                                       {.vanishAtUniversal = 100},
                                                       "ist abgerissen.",
                                                       false},
                                           MidRunFault{"AnswerOutOfStep",
                                                       {.noSyncAtUniversal = 100},
                                                       "Der Arduino antwortet au\xC3\x9F"
                                                       "er der Reihe: 15.",
                                                       true}),
                         [](const auto& info) { return std::string(info.param.name); });

// SIGTERM in the middle of the writes: the run unwinds, the sketch leaves programming mode and
// the target runs.
TEST(ArduinoEndToEnd, AStopSignalMidRunLeavesProgrammingModeAndEndsWith143) {
    testing::RunDirectory directory;
    directory.write("pattern.ihx", sourceFileBytes(longFile));
    SketchDouble sketch({.device = {.part = SimulatedPart::at89s52}, .baudRate = 19200});
    testing::TerminalRun run(directory, {"pattern.ihx"},
                             {{"PELORIN_PORT", "arduino"},
                              {"PELORIN_TTY", sketch.devicePath()},
                              {"PELORIN_DEVICE", "at89s52"}});
    ASSERT_TRUE(run.waitFor("(J/N)?")) << run.output;
    run.type("j");
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (sketch.universalCount() < 100 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(sketch.inProgrammingMode());
    run.signal(SIGTERM);
    EXPECT_EQ(run.finish(), 128 + SIGTERM) << run.output;
    EXPECT_FALSE(sketch.inProgrammingMode());
    EXPECT_FALSE(sketch.targetResetHigh());
}

}  // namespace
}  // namespace pelorin
