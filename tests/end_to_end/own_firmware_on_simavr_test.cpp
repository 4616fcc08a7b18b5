// The whole program through pelorin's own Arduino firmware (firmware/arduino/) on simavr's
// ATmega328P, the part's model on its pins checking every SCK phase against the part's
// minimum on its crystal (end_to_end/sketch_on_simavr.h).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "end_to_end/program_run.h"
#include "end_to_end/programmed_memory.h"
#include "end_to_end/sketch_on_simavr.h"
#include "fakes/file_bytes.h"
#include "image/hex_writer.h"
#include "links/arduino/firmware_codec.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using testing::Environment;
using testing::SketchBuild;
using testing::SketchOnSimavr;

struct FirmwareCase {
    const char* name;
    const char* part;
    std::uint32_t crystalHz;     // the part's own
    const char* crystalSetting;  // nothing: no PELORIN_CRYSTAL, the board's own slow clock
    const char* source;
    int memorySize;
};

Environment onTheBoard(const SketchOnSimavr& board, const char* part, const char* crystal) {
    Environment settings{{"PELORIN_PORT", "arduino"},
                         {"PELORIN_TTY", board.tty().string()},
                         {"PELORIN_DEVICE", part}};
    if (crystal != nullptr) settings["PELORIN_CRYSTAL"] = crystal;
    return settings;
}

FlashMemory programmedWith(const std::string& hex, int memorySize) {
    FlashMemory memory = testing::erasedAndProgrammed(testing::imageOfHexFile(hex));
    std::fill(memory.begin() + memorySize, memory.end(), 0xFF);
    return memory;
}

class OwnFirmwareOnSimavr : public ::testing::TestWithParam<FirmwareCase> {};

// Program, verify, read back and lock, each a run of its own: the board found, its SCK set from
// the crystal (hardware SPI or its timed loop, whichever is faster and no shorter than the
// part's phase with its margin), and the part holding exactly the file.
TEST_P(OwnFirmwareOnSimavr, ProgramsVerifiesReadsAndLocksWithEveryPhaseHeldToThePartsLimit) {
    if (const std::string missing = testing::ownFirmwareOnSimavrMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    const FirmwareCase& given = GetParam();
    SketchOnSimavr board(given.part, SketchBuild::pelorinFirmware, given.crystalHz);
    ASSERT_TRUE(board.started());
    testing::RunDirectory directory;
    const std::string hex = testing::sourceFileBytes(given.source);
    directory.write("image.hex", hex);
    const Environment settings = onTheBoard(board, given.part, given.crystalSetting);

    const auto programmed = testing::runPiped(directory, {"image.hex"}, "jn", settings);
    EXPECT_EQ(programmed.status, 0) << programmed.output << programmed.errors << board.log();
    EXPECT_NE(programmed.output.find("1000000 Baud, pelorin-Firmware 1.0"), std::string::npos)
        << programmed.output;
    const auto verified = testing::runPiped(directory, {"--verify", "image.hex"}, "n", settings);
    EXPECT_EQ(verified.status, 0) << verified.output << verified.errors;
    const auto read = testing::runPiped(directory, {"--read=back.hex"}, "n", settings);
    EXPECT_EQ(read.status, 0) << read.output << read.errors;
    EXPECT_EQ(programmedWith(directory.read("back.hex"), given.memorySize),
              programmedWith(hex, given.memorySize));
    const auto locked = testing::runPiped(directory, {"--lock=2", "image.hex"}, "jn", settings);
    EXPECT_EQ(locked.status, 0) << locked.output << locked.errors;
    EXPECT_NE(locked.output.find("Sperrmodus 2 gesetzt"), std::string::npos) << locked.output;

    EXPECT_EQ(board.stop(), programmedWith(hex, given.memorySize)) << board.log();
    EXPECT_NE(board.log().find("lines let go"), std::string::npos) << board.log();
}

// The AT89S8252's fosc / 40 and the slow crystals take the timed loop, the AT89S52 on fast
// crystals the hardware SPI; without PELORIN_CRYSTAL the board's 10 us phases serve a part on
// 3 MHz.
INSTANTIATE_TEST_SUITE_P(
    Parts, OwnFirmwareOnSimavr,
    ::testing::Values(
        FirmwareCase{"S52At12MHz", "at89s52", 12'000'000, "12", "tests/image/fixtures/pattern.ihx",
                     8192},
        FirmwareCase{"S52At33MHz", "at89s52", 33'000'000, "33", "tests/image/fixtures/pattern.ihx",
                     8192},
        FirmwareCase{"S51At3MHz", "at89s51", 3'000'000, "3", "examples/runlight.ihx", 4096},
        FirmwareCase{"S8252At24MHz", "at89s8252", 24'000'000, "24", "examples/blinker.hex", 8192},
        FirmwareCase{"S8252At4MHz", "at89s8252", 4'000'000, "4", "examples/blinker.hex", 8192},
        FirmwareCase{"S8252WithoutCrystal", "at89s8252", 3'000'000, nullptr, "examples/blinker.hex",
                     8192}),
    [](const auto& info) { return std::string(info.param.name); });

// The model does check the phases: a crystal set far above the part's makes SCK too fast for
// it, the part never answers Programming Enable, and the run fails.
TEST(OwnFirmwareOnSimavr, ACrystalSetAboveThePartsMakesTheRunFail) {
    if (const std::string missing = testing::ownFirmwareOnSimavrMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    SketchOnSimavr board("at89s52", SketchBuild::pelorinFirmware, 3'000'000);
    ASSERT_TRUE(board.started());
    testing::RunDirectory directory;
    const auto run =
        testing::runPiped(directory, {"blinker"}, "jn", onTheBoard(board, "at89s52", "33"));
    EXPECT_NE(run.status, 0) << run.output << run.errors;
    EXPECT_EQ(board.stop(), erasedFlash());
}

// A run long enough to be in its middle after a second or two: every one of the 8 KB on the
// AT89S8252, 2 ms a byte.
std::string fullImageHex() {
    std::vector<std::uint8_t> memory(flashSize);
    for (int address = 0; address < flashSize; ++address)
        memory[address] = static_cast<std::uint8_t>(address * 7 + 3);
    return hexTextOfMemory(memory);
}

// The AT89S8252 at 12 MHz on the board, a full image being written through it: past the erase
// and its wait of half a second when the test begins.
class OwnFirmwareMidRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = testing::ownFirmwareOnSimavrMissing(); !missing.empty())
            GTEST_SKIP() << missing;
        board_.emplace("at89s8252", SketchBuild::pelorinFirmware, 12'000'000);
        ASSERT_TRUE(board_->started());
        directory_.write("full.hex", fullImageHex());
        run_.emplace(directory_, std::vector<std::string>{"full.hex"},
                     onTheBoard(*board_, "at89s8252", "12"));
        ASSERT_TRUE(run_->waitFor("(J/N)?")) << run_->output;
        run_->type("j");
        ASSERT_TRUE(run_->waitFor("programmieren")) << run_->output;
        std::this_thread::sleep_for(1500ms);
    }

    std::optional<SketchOnSimavr> board_;
    testing::RunDirectory directory_;
    std::optional<testing::TerminalRun> run_;
};

// SIGTERM in the middle of the writes: the run unwinds, the board lets every line go (inputs
// without pull-up) and the target runs.
TEST_F(OwnFirmwareMidRun, AStopSignalLetsEveryLineGoAndEndsWith143) {
    run_->signal(SIGTERM);
    EXPECT_EQ(run_->finish(), 128 + SIGTERM) << run_->output;
    const FlashMemory memory = board_->stop();
    EXPECT_NE(memory, erasedFlash());
    EXPECT_NE(memory, programmedWith(fullImageHex(), flashSize));
    EXPECT_NE(board_->log().find("lines let go"), std::string::npos) << board_->log();
}

// The board goes away in the middle of the writes, as when its cable is pulled: one line, status
// 1, and no hang.
TEST_F(OwnFirmwareMidRun, TheBoardVanishingEndsWithOneLineAndStatus1) {
    const auto start = std::chrono::steady_clock::now();
    board_->stop();
    EXPECT_EQ(run_->finish(), 1) << run_->output;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_NE(run_->output.find("ist abgerissen."), std::string::npos) << run_->output;
}

// A request whose check does not match is answered "bad check" and not carried out: the
// board does not enter programming mode, and the next whole request is understood.
TEST(OwnFirmwareOnSimavr, ACorruptedRequestIsRefusedByItsCheckAndNothingIsDriven) {
    if (const std::string missing = testing::ownFirmwareOnSimavrMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    SketchOnSimavr board("at89s52", SketchBuild::pelorinFirmware);
    ASSERT_TRUE(board.started());
    using Bytes = testing::SketchPort::Bytes;
    {
        testing::SketchPort port(board.tty());
        const std::uint8_t enter[] = {firmware::commandEnterProgramming};
        Bytes corrupted = requestBytes(enter);
        corrupted.back() ^= 0x01;
        const Bytes answer = port.exchange(corrupted, 5);
        ASSERT_EQ(answer.size(), 5u);
        EXPECT_EQ(decodeAnswer(answer).body, Bytes{firmware::statusBadCheck});
        const Bytes version = port.exchange(versionRequest(), 10);
        const auto decoded = decodeAnswer(version);
        ASSERT_EQ(decoded.result, DecodedAnswer::Result::whole);
        EXPECT_EQ(versionOfAnswer(decoded.body)->protocol, firmware::protocolVersion);
    }
    EXPECT_EQ(board.stop(), erasedFlash());
    EXPECT_NE(board.log().find("lines let go"), std::string::npos) << board.log();
}

}  // namespace
}  // namespace pelorin
