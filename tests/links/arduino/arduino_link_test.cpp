#include "links/arduino/arduino_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

#include "errors/refusal.h"
#include "links/arduino/arduino_refusals.h"
#include "links/arduino/sketch_double.h"
#include "os/file_descriptor.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using testing::SketchDouble;
using testing::SketchDoubleOptions;

// The AT89S52's frames, as its datasheet gives them; waits in units of 10 us.
using Bytes = std::array<std::uint8_t, 4>;
constexpr Bytes programmingEnable{0xAC, 0x53, 0x00, 0x00};
constexpr Bytes chipErase{0xAC, 0x80, 0x00, 0x00};
constexpr float eraseUnits = 62500.0f;  // 625 ms
constexpr float writeCycleUnits = 50.0f;

// One frame of a batch with room for its answer.
struct Frame {
    Bytes sent{};
    std::uint8_t answer = 0;
    float waitUnits = 0.0f;
    bool answered = true;  // a write or an erase sends all four bytes
};

// As the device commands send them: a frame that answers sends its first three bytes.
void exchangeFrames(IspLink& link, std::vector<Frame>& frames) {
    std::vector<FrameExchange> exchanges;
    for (Frame& frame : frames)
        exchanges.push_back(
            {std::span(frame.sent.data(), frame.answered ? 3 : 4),
             frame.answered ? std::span(&frame.answer, 1) : std::span<std::uint8_t>(),
             frame.waitUnits});
    link.exchange(exchanges);
}

std::uint8_t answerTo(IspLink& link, Bytes sent) {
    std::vector<Frame> frames{{sent}};
    exchangeFrames(link, frames);
    return frames.front().answer;
}

std::vector<std::string> refusalLines(const std::function<void()>& action) {
    try {
        action();
    } catch (const Refusal& refusal) {
        return refusal.lines();
    }
    ADD_FAILURE() << "not refused";
    return {};
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The opened sketch and the link on it, as the backend table makes them.
struct OpenedLink {
    OpenedLink(const std::string& device, std::uint32_t baudRate = 19200,
               SketchDevice sketchDevice = {})
        : sketch(device, baudRate, sketchDevice) {
        sketch.open();
    }
    explicit OpenedLink(const SketchDouble& double_, std::uint32_t baudRate = 19200,
                        SketchDevice sketchDevice = {})
        : OpenedLink(double_.devicePath(), baudRate, sketchDevice) {}

    ArduinoSketch sketch;
    ArduinoLink link{sketch};
};

TEST(ArduinoLink, FindsTheSketchAndReadsItsVersion) {
    SketchDouble sketch;
    OpenedLink opened(sketch);
    ArduinoLink& link = opened.link;
    EXPECT_EQ(opened.sketch.version().hardware, 2);
    EXPECT_EQ(opened.sketch.version().major, 1);
    EXPECT_EQ(opened.sketch.version().minor, 18);
    EXPECT_EQ(opened.sketch.shownName(),
              "Arduino " + sketch.devicePath() + ", 19200 Baud, ArduinoISP 1.18");
    EXPECT_FALSE(link.abilities().threeByteFrames);
    EXPECT_FALSE(link.abilities().needsTimeBase);
    EXPECT_FALSE(link.abilities().takesCrystalPace);
    EXPECT_TRUE(link.abilities().framesInFlight);
    EXPECT_FALSE(sketch.inProgrammingMode());
}

TEST(ArduinoLink, FramesReachThePartInProgrammingModeWithRstHigh) {
    SketchDouble sketch;
    OpenedLink opened(sketch);
    ArduinoLink& link = opened.link;
    link.enterProgramming();
    EXPECT_TRUE(sketch.targetResetHigh());
    EXPECT_EQ(answerTo(link, programmingEnable), 0x69);
    std::vector<Frame> signature{
        {{0x28, 0x00, 0x00, 0x00}}, {{0x28, 0x01, 0x00, 0x00}}, {{0x28, 0x02, 0x00, 0x00}}};
    exchangeFrames(link, signature);
    EXPECT_EQ(signature[0].answer, 0x1E);
    EXPECT_EQ(signature[1].answer, 0x52);
    EXPECT_EQ(signature[2].answer, 0x06);
}

// An AVR's device code makes the sketch drive RST active low: the 8051 part never sees RST
// high and never echoes.
TEST(ArduinoLink, ADeviceCodeBelowE0LeavesThePartOutOfProgrammingMode) {
    SketchDouble sketch;
    OpenedLink opened(sketch, 19200, {.deviceCode = 0x86});
    ArduinoLink& link = opened.link;
    link.enterProgramming();
    EXPECT_FALSE(sketch.targetResetHigh());
    EXPECT_NE(answerTo(link, programmingEnable), 0x69);
}

TEST(ArduinoLink, ReleaseLeavesProgrammingModeSoTheTargetRuns) {
    SketchDouble sketch;
    OpenedLink opened(sketch);
    ArduinoLink& link = opened.link;
    link.enterProgramming();
    link.releaseTarget();
    EXPECT_FALSE(sketch.inProgrammingMode());
    EXPECT_FALSE(sketch.targetResetHigh());
    EXPECT_FALSE(sketch.hung());
}

TEST(ArduinoLink, ClosingInProgrammingModeLeavesItFirst) {
    SketchDouble sketch;
    {
        OpenedLink opened(sketch);
        ArduinoLink& link = opened.link;
        link.enterProgramming();
        EXPECT_EQ(answerTo(link, programmingEnable), 0x69);
    }
    EXPECT_FALSE(sketch.inProgrammingMode());
}

TEST(ArduinoLink, EnteringAgainGivesAFreshResetPulse) {
    SketchDouble sketch;
    OpenedLink opened(sketch);
    ArduinoLink& link = opened.link;
    link.enterProgramming();
    link.enterProgramming();
    EXPECT_TRUE(sketch.inProgrammingMode());
    EXPECT_EQ(answerTo(link, programmingEnable), 0x69);
}

// Written bytes with their read-backs right behind, sent ahead of the answers: the read-back
// reaches the part only after its write cycle, at every rate, or it would answer FF and the
// next write would be lost. The part takes all of the 500 us that the wait allows for.
class BatchesAtRate : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(BatchesAtRate, WriteEveryByteAndReadItBackEqual) {
    SketchDouble sketch({.device = {.part = SimulatedPart::at89s52, .writeTimeNs = 500'000},
                         .baudRate = GetParam()});
    OpenedLink opened(sketch, GetParam());
    ArduinoLink& link = opened.link;
    link.enterProgramming();
    ASSERT_EQ(answerTo(link, programmingEnable), 0x69);
    std::vector<Frame> erase{{chipErase, 0, eraseUnits, false}};
    exchangeFrames(link, erase);
    constexpr int bytes = 192;
    std::vector<Frame> frames;
    for (int address = 0; address < bytes; ++address) {
        const auto value = static_cast<std::uint8_t>(address * 7 % 251);
        const auto high = static_cast<std::uint8_t>(address >> 8);
        const auto low = static_cast<std::uint8_t>(address & 0xFF);
        frames.push_back({{0x40, high, low, value}, 0, writeCycleUnits, false});
        frames.push_back({{0x20, high, low, 0}});
    }
    for (std::size_t first = 0; first < frames.size(); first += 64) {
        std::vector<Frame> batch(frames.begin() + static_cast<std::ptrdiff_t>(first),
                                 frames.begin() + static_cast<std::ptrdiff_t>(first + 64));
        exchangeFrames(link, batch);
        std::copy(batch.begin(), batch.end(), frames.begin() + static_cast<std::ptrdiff_t>(first));
    }
    const FlashMemory memory = sketch.memory();
    for (int address = 0; address < bytes; ++address) {
        EXPECT_EQ(frames[2 * address + 1].answer, address * 7 % 251) << "address " << address;
        EXPECT_EQ(memory[address], address * 7 % 251) << "address " << address;
    }
    EXPECT_FALSE(sketch.overrun());
}

INSTANTIATE_TEST_SUITE_P(Rates, BatchesAtRate, ::testing::Values(19200, 57600, 115200, 230400),
                         [](const auto& info) { return std::to_string(info.param); });

// Chip Erase holds the next frame back on the clock: a write sent during the erase is lost.
TEST(ArduinoLink, TheEraseIsWaitedOutBeforeTheNextFrame) {
    SketchDoubleOptions options;
    options.memory.fill(0x00);
    SketchDouble sketch(options);
    OpenedLink opened(sketch);
    ArduinoLink& link = opened.link;
    link.enterProgramming();
    std::vector<Frame> frames{{chipErase, 0, eraseUnits, false},
                              {{0x40, 0x00, 0x05, 0x5A}, 0, 0.0f, false}};
    const auto start = std::chrono::steady_clock::now();
    exchangeFrames(link, frames);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 625ms);
    EXPECT_EQ(sketch.memory()[0], 0xFF);
    EXPECT_EQ(sketch.memory()[5], 0x5A);
}

TEST(ArduinoLink, WaitsOutABootLoaderThatSwallowsBytes) {
    SketchDouble sketch({.bootTime = 1500ms});
    OpenedLink opened(sketch);
    EXPECT_EQ(opened.sketch.version().minor, 18);
}

// Optiboot at the sketch's rate answers the sync too, but not the sign-on as the sketch does.
TEST(ArduinoLink, SendsABootLoaderAnsweringAtTheSameRateOnToTheSketch) {
    SketchDouble sketch({.bootTime = 3000ms, .bootLoaderAnswers = true});
    const auto start = std::chrono::steady_clock::now();
    OpenedLink opened(sketch);
    EXPECT_EQ(opened.sketch.version().minor, 18);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
}

TEST(ArduinoLink, AnAnswerOutOfStepEndsTheRunAndStillLeavesProgrammingMode) {
    SketchDouble sketch({.noSyncAtUniversal = 3});
    OpenedLink opened(sketch);
    ArduinoLink& link = opened.link;
    link.enterProgramming();
    std::vector<Frame> frames(6, Frame{{0x20, 0x00, 0x00, 0x00}});
    const std::vector<std::string> lines = refusalLines([&] { exchangeFrames(link, frames); });
    EXPECT_EQ(lines, std::vector<std::string>{"Der Arduino antwortet au\xE1"
                                              "er der Reihe: 15."});
    link.releaseTarget();
    EXPECT_FALSE(sketch.inProgrammingMode());
}

TEST(ArduinoLink, TheDeviceVanishingEndsTheRunAtOnce) {
    SketchDouble sketch({.vanishAtUniversal = 4});
    OpenedLink opened(sketch);
    ArduinoLink& link = opened.link;
    link.enterProgramming();
    std::vector<Frame> frames(20, Frame{{0x20, 0x00, 0x00, 0x00}});
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> lines = refusalLines([&] { exchangeFrames(link, frames); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_EQ(lines, std::vector<std::string>{"Die Verbindung zum Arduino an " +
                                              sketch.devicePath() + " ist abgerissen."});
    link.releaseTarget();  // sends nothing to a device that is gone
}

TEST(ArduinoLinkRefusal, NamesTheSerialDevicesThatExist) {
    const auto lines = refusalLines([] { OpenedLink("/dev/ttyACM-none", 19200, {}); });
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Die serielle Schnittstelle /dev/ttyACM-none gibt es nicht.");
}

TEST(ArduinoLinkRefusal, ListsTheArduinosSerialDevicesSorted) {
    const auto directory =
        std::filesystem::temp_directory_path() / ("pelorin-dev-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    for (const char* name : {"ttyUSB1", "ttyS0", "ttyACM0", "ttyUSB0", "null"})
        std::ofstream(directory / name);
    EXPECT_EQ(serialDevicesIn(directory),
              (std::vector<std::string>{(directory / "ttyACM0").string(),
                                        (directory / "ttyUSB0").string(),
                                        (directory / "ttyUSB1").string()}));
    const auto lines = joined(serialOpenRefusal("/dev/ttyACM0", {SerialFailure::Step::open, ENOENT},
                                                serialDevicesIn(directory))
                                  .lines());
    EXPECT_NE(lines.find("Vorhanden: " + (directory / "ttyACM0").string()), std::string::npos);
    std::filesystem::remove_all(directory);
    EXPECT_NE(
        joined(serialOpenRefusal("/dev/ttyACM0", {SerialFailure::Step::open, ENOENT}, {}).lines())
            .find("/dev/ttyACM*, /dev/ttyUSB*"),
        std::string::npos);
}

// Root passes TIOCEXCL, but not the lock that a second run (and most serial monitors) takes.
TEST(ArduinoLinkRefusal, ADeviceHeldByAnotherProgramIsBusy) {
    SketchDouble sketch;
    const FileDescriptor holder(::open(sketch.devicePath().c_str(), O_RDWR | O_NOCTTY));
    ASSERT_EQ(flock(holder.get(), LOCK_EX | LOCK_NB), 0);
    const auto lines = refusalLines([&] { OpenedLink{sketch}; });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0],
              sketch.devicePath() + " ist belegt: ein anderes Programm h\x84lt die Schnittstelle");
    EXPECT_EQ(sketch.bytesReceived(), 0u);
}

TEST(ArduinoLinkRefusal, ASecondRunWhileTheFirstHoldsTheDeviceIsBusy) {
    SketchDouble sketch;
    const OpenedLink first(sketch);
    const auto lines = refusalLines([&] { OpenedLink{sketch}; });
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("ist belegt"), std::string::npos);
}

TEST(ArduinoLinkRefusal, AFileThatIsNoTerminal) {
    const auto lines = refusalLines([] { OpenedLink("/dev/null", 19200, {}); });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "/dev/null ist keine serielle Schnittstelle.");
}

TEST(ArduinoLinkRefusal, NoPermissionNamesTheGroupAndTheCommand) {
    const std::string lines =
        joined(serialOpenRefusal("/dev/ttyACM0", {SerialFailure::Step::open, EACCES}, {}).lines());
    EXPECT_NE(lines.find("Gruppe dialout"), std::string::npos);
    EXPECT_NE(lines.find("sudo usermod -aG dialout $USER"), std::string::npos);
}

TEST(ArduinoLinkRefusal, NoSketchAnsweringGivesTheThreeRemedies) {
    SketchDouble sketch({.silent = true});
    const auto lines = refusalLines([&] { OpenedLink{sketch}; });
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Der Arduino an " + sketch.devicePath() + " antwortet nicht (19200 Baud).");
    EXPECT_NE(lines[1].find("ArduinoISP"), std::string::npos);
    EXPECT_NE(lines[2].find("PELORIN_BAUD"), std::string::npos);
    EXPECT_NE(lines[3].find("RESET und GND"), std::string::npos);
}

TEST(ArduinoLinkRefusal, AnotherProgrammerAnsweringIsNotTakenForTheSketch) {
    SketchDouble sketch({.signOn = "AVR STK"});
    const auto lines = refusalLines([&] { OpenedLink{sketch}; });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0],
              "An " + sketch.devicePath() + " antwortet kein ArduinoISP: 41 56 52 20 53 54 4B.");
    EXPECT_FALSE(sketch.inProgrammingMode());
}

}  // namespace
}  // namespace pelorin
