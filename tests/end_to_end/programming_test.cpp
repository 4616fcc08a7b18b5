#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end/program_run.h"
#include "end_to_end/programmed_memory.h"
#include "fakes/file_bytes.h"
#include "image/hex_fixtures.h"
#include "image/hex_image.h"
#include "links/sim/flash_memory_file.h"

namespace pelorin {
namespace {

using testing::deviceSettings;
using testing::Environment;
using testing::erasedAndProgrammed;
using testing::imageOfHexFile;
using testing::memoryFilledWith;
using testing::RunDirectory;
using testing::runPiped;

constexpr const char* errorLine = "      ****   Programmierfehler!   ****";

TEST(ProgrammingEndToEnd, SdccProgramWithEraseLeavesTheDeviceHoldingExactlyItsBytes) {
    RunDirectory directory;
    directory.write("pattern.hex", testing::fixtureText("pattern.ihx"));
    directory.write("flash.hex", flashToHex(memoryFilledWith(0x00)));

    const auto run = runPiped(directory, {"pattern"}, "jn", deviceSettings(directory));

    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find("... programmieren"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Programmierfehler"), std::string::npos) << run.output;
    const MemoryImage dumped = testing::imageOfHexDump(testing::fixtureText("pattern.ihx.dump"));
    EXPECT_EQ(flashFromHex(directory.read("flash.hex")), erasedAndProgrammed(dumped));
}

// A binary image given for the HEX file after "J" to the erase question: refused with its
// line before the device is touched, its memory kept.
TEST(ProgrammingEndToEnd, BinaryFileIsRefusedAndTheDeviceKeepsItsMemory) {
    RunDirectory directory;
    directory.write("pattern.hex", testing::fixtureText("pattern.bin"));
    const std::string kept = flashToHex(memoryFilledWith(0x5A));
    directory.write("flash.hex", kept);

    const auto run = runPiped(directory, {"pattern"}, "jn", deviceSettings(directory));

    EXPECT_EQ(run.status, 4) << run.output << run.errors;
    EXPECT_NE(run.output.find("Zeile 1: keine Textdatei, keine Intel-HEX-Datei"), std::string::npos)
        << run.output;
    EXPECT_EQ(directory.read("flash.hex"), kept) << "no erase";
}

struct WholeFileRefusal {
    const char* name;
    std::string file;
    std::vector<std::string> arguments;
    const char* keys;
    const char* line;
};

void PrintTo(const WholeFileRefusal& param, std::ostream* out) {
    *out << param.name;
}

class FileRefusedAsAWhole : public ::testing::TestWithParam<WholeFileRefusal> {};

// Such files were "programmed": an S-record file erased the device and wrote nothing, a cut
// copy wrote its first part only, and both ended 0; a comparison of nothing found it equal.
TEST_P(FileRefusedAsAWhole, EndsWithStatusFourAndTheDeviceKeepsItsMemory) {
    RunDirectory directory;
    directory.write("prog.hex", GetParam().file);
    const std::string kept = flashToHex(memoryFilledWith(0x5A));
    directory.write("flash.hex", kept);

    const auto run =
        runPiped(directory, GetParam().arguments, GetParam().keys, deviceSettings(directory));

    EXPECT_EQ(run.status, 4) << run.output << run.errors;
    EXPECT_NE(run.output.find(std::string("\n      ****   ") + GetParam().line + "   ****\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find(" 0    "), std::string::npos) << "no progress row" << run.output;
    EXPECT_EQ(directory.read("flash.hex"), kept) << "no erase";
}

const std::string noDataLine = "keine Daten: kein Intel-HEX-Datensatz in der Datei";

INSTANTIATE_TEST_SUITE_P(
    Files, FileRefusedAsAWhole,
    ::testing::Values(
        WholeFileRefusal{"SRecordsWithErase",
                         testing::fixtureText("pattern.s19"),
                         {"prog"},
                         "jn",
                         noDataLine.c_str()},
        WholeFileRefusal{"EmptyFileWithErase", "", {"prog"}, "jn", noDataLine.c_str()},
        WholeFileRefusal{"CSourceCompared",
                         testing::fixtureText("pattern.c"),
                         {"--verify", "prog"},
                         "n",
                         noDataLine.c_str()},
        WholeFileRefusal{"EndRecordAloneCompared",
                         ":00000001FF\r\n",
                         {"--verify", "prog"},
                         "n",
                         noDataLine.c_str()},
        WholeFileRefusal{"CutCopyWithErase",
                         testing::fixtureText("cut-short.hex"),
                         {"prog"},
                         "jn",
                         "Dateiende-Satz :00000001FF fehlt, Datei unvollst\u00E4ndig"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LockedCase {
    const char* name;
    const char* answers;
    int status;
    bool programmingError;
};

class LockedDeviceEndToEnd : public ::testing::TestWithParam<LockedCase> {};

TEST_P(LockedDeviceEndToEnd, WritesOnlyAfterAnErase) {
    RunDirectory directory;
    const auto run = runPiped(directory, {"blinker"}, GetParam().answers,
                              deviceSettings(directory, {{"PELORIN_SIM_FAULT", "locked"}}));

    EXPECT_EQ(run.status, GetParam().status) << run.output << run.errors;
    EXPECT_EQ(run.output.find(errorLine) != std::string::npos, GetParam().programmingError)
        << run.output;
    const FlashMemory expected =
        GetParam().programmingError
            ? memoryFilledWith(0xFF)
            : erasedAndProgrammed(imageOfHexFile(directory.read("blinker.hex")));
    EXPECT_EQ(flashFromHex(directory.read("flash.hex")), expected);
}

INSTANTIATE_TEST_SUITE_P(Answers, LockedDeviceEndToEnd,
                         ::testing::Values(LockedCase{"WithoutErase", "nn", 2, true},
                                           LockedCase{"WithErase", "jn", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgrammingEndToEnd, AbsentDeviceFailsAtTheFirstByteThatIsNotFFAfterTheVerifyWindow) {
    RunDirectory directory;
    directory.write("leadff.hex",
                    testing::sourceFileBytes("tests/end_to_end/fixtures/leading-ff.hex"));

    const auto start = std::chrono::steady_clock::now();
    const auto run = runPiped(directory, {"leadff"}, "nn",
                              deviceSettings(directory, {{"PELORIN_SIM_FAULT", "absent"}}));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(run.status, 2) << run.output << run.errors;
    EXPECT_NE(run.output.find(" 0    FFFF\n" + std::string(errorLine) + "\n"), std::string::npos)
        << run.output;
    EXPECT_GE(elapsed.count(), 0.9) << "the byte was given its second";
}

// A Value Change Dump as the frames it carries: from each rising edge of reset, 24 clock
// pulses make a frame; MOSI counts at the rising edge of sck, MISO as last read before the
// falling edge (the link reads the status while the clock is high). The dump shows MISO only
// when a read changes it, so the answer is taken for read frames only.
struct Frame {
    int first = 0, second = 0, third = 0, answer = 0;  // answer: of a read frame
    bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Frame& frame) {
    return out << std::hex << frame.first << ' ' << frame.second << ' ' << frame.third << " -> "
               << frame.answer;
}

std::vector<Frame> framesInTrace(const std::string& dump) {
    std::vector<Frame> frames;
    std::map<char, int> level{{'!', 0}, {'"', 0}, {'#', 0}, {'$', 1}};
    int mosiAtRise = 0;
    int pulses = 0;
    std::array<int, 4> bytes{};
    std::istringstream lines(dump.substr(dump.find("$enddefinitions")));
    for (std::string line; std::getline(lines, line);) {
        if (line.size() != 2 || (line[0] != '0' && line[0] != '1') || !level.contains(line[1]))
            continue;
        const char signal = line[1];
        const int value = line[0] - '0';
        const int before = level[signal];
        level[signal] = value;
        if (signal == '!' && value == 1 && before == 0) {
            pulses = 0;
            bytes = {};
        }
        if (signal != '"' || level['!'] == 0 || value == before) continue;
        if (value == 1) {
            mosiAtRise = level['#'];
            continue;
        }
        const int byteIndex = pulses / 8;
        bytes[byteIndex] = (bytes[byteIndex] * 2 + mosiAtRise) & 0xFF;
        bytes[3] = bytes[3] * 2 + level['$'];
        if (++pulses % 24 == 0) {
            const bool readFrame = (bytes[0] & 0x07) == 0x01;
            frames.push_back({bytes[0], bytes[1], bytes[2], readFrame ? bytes[3] & 0xFF : 0});
            bytes = {};
            pulses = 0;
        }
    }
    return frames;
}

TEST(ProgrammingEndToEnd, TraceOfASmallRunDecodesToTheExpectedFrames) {
    RunDirectory directory;
    const auto run = runPiped(
        directory, {"blinker"}, "jn",
        deviceSettings(directory, {{"PELORIN_SIM_WRITE_US", "0"}, {"PELORIN_TRACE", "trace.vcd"}}));
    ASSERT_EQ(run.status, 0) << run.output << run.errors;

    // Instant writes: each byte reads back equal at its first read frame.
    std::vector<Frame> expected{{0xAC, 0x53, 0x00, 0}, {0xAC, 0x04, 0x00, 0}};
    const MemoryImage image = imageOfHexFile(directory.read("blinker.hex"));
    for (int address = 0; address < flashSize; ++address) {
        if (!image.present[address]) continue;
        const int high = address >> 8, low = address & 0xFF, value = image.value[address];
        expected.push_back({high << 3 | 2, low, value, 0});
        expected.push_back({high << 3 | 1, low, 0x00, value});
    }
    EXPECT_EQ(framesInTrace(directory.read("trace.vcd")), expected);
}

TEST(ProgrammingEndToEnd, SigtermWhileProgrammingStillWritesTheMemoryFile) {
    RunDirectory directory;
    directory.write("flash.hex", flashToHex(memoryFilledWith(0x00)));
    // Every write lasts 1.5 s: the run waits in the first byte's verify window.
    testing::TerminalRun run(directory, {"blinker"},
                             deviceSettings(directory, {{"PELORIN_SIM_FAULT", "slow"}}));
    ASSERT_TRUE(run.waitFor("(J/N)?")) << run.output;
    run.type("j");
    // The first row's label comes just before the first byte's write frame.
    ASSERT_TRUE(run.waitUntil([](const auto& screen) { return screen.row(10) == " 0"; }))
        << run.output;
    run.signal(SIGTERM);

    EXPECT_EQ(run.finish(), 143);
    // The file held 00 everywhere; now it shows the erase, and byte 0 is blinker's 02 if its
    // write frame was through before the signal came.
    FlashMemory kept = flashFromHex(directory.read("flash.hex"));
    EXPECT_TRUE(kept[0] == 0xFF || kept[0] == 0x02) << int{kept[0]};
    kept[0] = 0xFF;
    EXPECT_EQ(kept, memoryFilledWith(0xFF));
}

}  // namespace
}  // namespace pelorin
