// The whole program through the real ArduinoISP sketch on simavr (end_to_end/sketch_on_simavr.h).
#include <gtest/gtest.h>

#include <string>

#include "end_to_end/program_run.h"
#include "end_to_end/programmed_memory.h"
#include "end_to_end/sketch_on_simavr.h"
#include "fakes/file_bytes.h"

namespace pelorin {
namespace {

using testing::SketchBuild;
using testing::SketchOnSimavr;

struct SimavrRunCase {
    const char* name;
    const char* part;
    SketchBuild build;
    const char* baudRate;
    const char* source;
    const char* hexName;
    int memorySize;
};

class ProgramOnTheRealSketch : public ::testing::TestWithParam<SimavrRunCase> {};

// The whole program through the ArduinoISP sketch that no one here wrote, on an emulated Uno:
// found past its start, the part found by its signature, every byte written and read back with
// the frames sent ahead of their answers, and the part's memory equal at the end.
TEST_P(ProgramOnTheRealSketch, WritesAToolchainsFileAndThePartHoldsExactlyIt) {
    if (const std::string missing = testing::sketchOnSimavrMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    SketchOnSimavr sketch(GetParam().part, GetParam().build);
    ASSERT_TRUE(sketch.started());
    testing::RunDirectory directory;
    const std::string hex = testing::sourceFileBytes(GetParam().source);
    directory.write(GetParam().hexName, hex);

    const auto run = testing::runPiped(directory, {GetParam().hexName}, "jn",
                                       {{"PELORIN_PORT", "arduino"},
                                        {"PELORIN_TTY", sketch.tty().string()},
                                        {"PELORIN_BAUD", GetParam().baudRate}});

    EXPECT_EQ(run.status, 0) << run.output << run.errors << sketch.log();
    EXPECT_NE(run.output.find("ArduinoISP 1.18"), std::string::npos) << run.output;
    FlashMemory expected = testing::erasedAndProgrammed(testing::imageOfHexFile(hex));
    std::fill(expected.begin() + GetParam().memorySize, expected.end(), 0xFF);
    EXPECT_EQ(sketch.stop(), expected) << sketch.log();
}

INSTANTIATE_TEST_SUITE_P(
    Parts, ProgramOnTheRealSketch,
    ::testing::Values(SimavrRunCase{"S52At19200", "at89s52", SketchBuild::shipped, "19200",
                                    "tests/image/fixtures/pattern.ihx", "pattern.ihx", 8192},
                      SimavrRunCase{"S51At115200", "at89s51", SketchBuild::at115200, "115200",
                                    "examples/runlight.ihx", "runlight.ihx", 4096}),
    [](const auto& info) { return std::string(info.param.name); });

// --read and --verify through the real sketch go through its page read: the file read back holds
// the part's memory byte for byte, and the comparison with the file programmed finds it equal.
TEST(ReadOnTheRealSketch, PageReadsGiveThePartsMemoryWholeAndVerifyIt) {
    if (const std::string missing = testing::sketchOnSimavrMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    SketchOnSimavr sketch("at89s51", SketchBuild::at115200);
    ASSERT_TRUE(sketch.started());
    testing::RunDirectory directory;
    directory.write("runlight.ihx", testing::sourceFileBytes("examples/runlight.ihx"));
    const testing::Environment settings{{"PELORIN_PORT", "arduino"},
                                        {"PELORIN_TTY", sketch.tty().string()},
                                        {"PELORIN_BAUD", "115200"}};
    ASSERT_EQ(testing::runPiped(directory, {"runlight.ihx"}, "jn", settings).status, 0);

    const auto read = testing::runPiped(directory, {"--read=back.hex"}, "n", settings);
    const auto verify = testing::runPiped(directory, {"--verify", "runlight.ihx"}, "n", settings);

    EXPECT_EQ(read.status, 0) << read.output << read.errors;
    EXPECT_EQ(verify.status, 0) << verify.output << verify.errors;
    const FlashMemory memory = sketch.stop();
    const MemoryImage back = testing::imageOfHexFile(directory.read("back.hex"));
    // The file leaves out what reads as erased.
    for (int address = 0; address < 4096; ++address)
        ASSERT_EQ(back.present[address] ? back.value[address] : 0xFF, memory[address])
            << "address " << address;
}

}  // namespace
}  // namespace pelorin
