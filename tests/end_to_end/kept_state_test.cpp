#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "end_to_end/private_mount.h"
#include "end_to_end/program_run.h"
#include "end_to_end/programmed_memory.h"
#include "links/sim/flash_memory_file.h"

namespace pelorin {
namespace {

using testing::PrivateMount;
using testing::RunDirectory;
using testing::runPiped;
using testing::TerminalRun;

// Writes to the file until the disk it is on is full.
void fillDisk(const std::filesystem::path& filler) {
    const int file = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string block(4096, 'x');
    while (write(file, block.data(), block.size()) > 0) {
    }
    close(file);
}

// Names used up, so the run itself ends with 3 and never touches the device's memory.
const std::string namesUsedUpThenNo = "toolongname1\ntoolongname2\ntoolongname3\nn";

// What a backend keeps beyond the run is part of the run: a memory file that could not be
// written is refused when the run starts, before the screen opens and the device is touched.
TEST(KeptStateEndToEnd, MemoryFileInAMissingDirectoryIsRefusedBeforeTheScreenOpens) {
    RunDirectory directory;
    const auto run = runPiped(directory, {"blinker"}, "jn",
                              {{"PELORIN_SIM_FLASH", "no-such-directory/flash.hex"}});
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find("PELORIN_SIM_FLASH=no-such-directory/flash.hex: das Verzeichnis "
                              "no-such-directory gibt es nicht"),
              std::string::npos)
        << run.errors;
}

// The memory file's disk fills up while the run programs: the run ends with status 1 and says
// why, though the device was programmed.
TEST(KeptStateEndToEnd, CompleteRunWhoseSimulatedMemoryCannotBeWrittenEndsWithStatusOne) {
    RunDirectory directory;
    std::filesystem::create_directory(directory.path() / "disk");
    const PrivateMount disk(directory.path() / "disk", PrivateMount::Kind::smallDisk, 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.failure();
    TerminalRun run(directory, {"blinker"},
                    {{"PELORIN_SIM_FLASH", "disk/flash.hex"}, {"PELORIN_SIM_WRITE_US", "0"}});
    ASSERT_TRUE(run.waitFor("(J/N)?")) << run.output;
    fillDisk(directory.path() / "disk" / "filler");
    run.type("j");
    ASSERT_TRUE(run.waitFor("Terminalprogramm")) << run.output;
    run.type("n");
    EXPECT_EQ(run.finish(), 1) << run.output;
    EXPECT_FALSE(run.screen.shows("Programmierfehler")) << run.output;
    EXPECT_NE(run.output.find("PELORIN_SIM_FLASH=disk/flash.hex: Diskette/Festplatte voll"),
              std::string::npos)
        << run.output;
}

// The device's memory after an erase and the blinker program.
FlashMemory programmedBlinker(const RunDirectory& directory) {
    return testing::erasedAndProgrammed(testing::imageOfHexFile(directory.read("blinker.hex")));
}

// Two runs with the same memory file: the second would have read the memory before the first
// wrote it back, and its own write would have lost the first one's.
TEST(KeptStateEndToEnd, SecondRunWithTheSameMemoryFileIsRefusedWhileTheFirstRuns) {
    RunDirectory directory;
    const testing::Environment memoryFile{{"PELORIN_SIM_FLASH", "flash.hex"}};
    TerminalRun first(directory, {"blinker"}, memoryFile);
    ASSERT_TRUE(first.waitFor("(J/N)?")) << first.output;

    const auto second = runPiped(directory, {"blinker"}, "jn", memoryFile);
    EXPECT_EQ(second.status, 1) << second.output << second.errors;
    EXPECT_EQ(second.output, "");
    EXPECT_NE(second.errors.find("PELORIN_SIM_FLASH=flash.hex: von einem anderen Lauf belegt"),
              std::string::npos)
        << second.errors;

    first.type("j");
    ASSERT_TRUE(first.waitFor("Terminalprogramm")) << first.output;
    first.type("n");
    EXPECT_EQ(first.finish(), 0) << first.output;
    EXPECT_EQ(flashFromHex(directory.read("flash.hex")), programmedBlinker(directory));
}

// The memory is written when the device is released, before the terminal program runs: one
// that ends the program (here it kills it) does not take the programmed image with it.
TEST(KeptStateEndToEnd, MemoryIsWrittenBeforeTheTerminalProgramRuns) {
    RunDirectory directory;
    const auto run =
        runPiped(directory, {"blinker"}, "jJ",
                 {{"PELORIN_SIM_FLASH", "flash.hex"}, {"PELORIN_TERMINAL", "kill -KILL $PPID"}});
    EXPECT_EQ(run.status, -SIGKILL) << run.output << run.errors;
    EXPECT_EQ(flashFromHex(directory.read("flash.hex")), programmedBlinker(directory));
}

TEST(KeptStateEndToEnd, TraceOnAFullDiskFailsTheRun) {
    RunDirectory directory;
    std::filesystem::create_directory(directory.path() / "disk");
    const PrivateMount disk(directory.path() / "disk", PrivateMount::Kind::smallDisk, 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.failure();
    fillDisk(directory.path() / "disk" / "filler");
    const auto run =
        runPiped(directory, {}, namesUsedUpThenNo, {{"PELORIN_TRACE", "disk/trace.vcd"}});
    EXPECT_EQ(run.status, 3) << run.errors;
    EXPECT_NE(run.errors.find("PELORIN_TRACE: nicht vollst\u00E4ndig geschrieben"),
              std::string::npos)
        << run.errors;
}

struct UnchangedMemoryCase {
    const char* name;
    const char* part;
    std::vector<std::string> arguments;
    const char* keys;
    int status;
};

class UnchangedMemoryEndToEnd : public ::testing::TestWithParam<UnchangedMemoryCase> {};

// The memory file in as31's own layout (records of other lengths than the program writes): a
// run that sends nothing, or only reads, leaves it byte for byte.
TEST_P(UnchangedMemoryEndToEnd, RunThatChangesNothingLeavesTheMemoryFileAsItWas) {
    RunDirectory directory;
    const std::string kept = directory.read("blinker.hex");
    directory.write("flash.hex", kept);
    const auto run =
        runPiped(directory, GetParam().arguments, GetParam().keys,
                 {{"PELORIN_SIM_FLASH", "flash.hex"}, {"PELORIN_DEVICE", GetParam().part}});

    EXPECT_EQ(run.status, GetParam().status) << run.output << run.errors;
    EXPECT_EQ(directory.read("flash.hex"), kept);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, UnchangedMemoryEndToEnd,
    ::testing::Values(
        UnchangedMemoryCase{"NamesUsedUp", "at89s8252", {}, namesUsedUpThenNo.c_str(), 3},
        UnchangedMemoryCase{"S51NamesUsedUp", "at89s51", {}, namesUsedUpThenNo.c_str(), 3},
        UnchangedMemoryCase{"S51Verify", "at89s51", {"--verify", "blinker"}, "n", 0},
        UnchangedMemoryCase{"S52Read", "at89s52", {"--read=back.hex"}, "n", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// An 8 KB board's memory file with a part of 4 KB: the run would lose the upper half when it
// writes the file back, so it is refused before the screen opens, naming both sizes.
TEST(KeptStateEndToEnd, MemoryFileLargerThanTheSimulatedPartIsRefusedNamingItsSize) {
    RunDirectory directory;
    FlashMemory memory = erasedFlash();
    memory[0x0000] = 0x02;
    memory[0x1800] = 0x12;
    const std::string kept = flashToHex(memory);
    directory.write("flash.hex", kept);
    const auto run = runPiped(directory, {"blinker"}, "jn",
                              {{"PELORIN_SIM_FLASH", "flash.hex"}, {"PELORIN_DEVICE", "at89s51"}});

    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find("PELORIN_SIM_FLASH=flash.hex h\u00E4lt Daten bis 1800h, der "
                              "simulierte AT89S51 hat 4 KB (bis 0FFFh)."),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(directory.read("flash.hex"), kept);
}

TEST(KeptStateEndToEnd, EndlessMemoryFileIsRefusedBeforeTheScreenOpens) {
    RunDirectory directory;
    const auto run = runPiped(directory, {}, "", {{"PELORIN_SIM_FLASH", "/dev/zero"}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find("PELORIN_SIM_FLASH"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace pelorin
