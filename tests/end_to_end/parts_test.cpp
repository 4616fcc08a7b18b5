#include <gtest/gtest.h>

#include <string>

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
using testing::runPiped;
using testing::sourceFileBytes;

// The memory of a part with less than 8 KB keeps its cells above erased.
FlashMemory erasedUpTo(FlashMemory memory, int memorySize) {
    std::fill(memory.begin() + memorySize, memory.end(), 0xFF);
    return memory;
}

struct ToolchainCase {
    const char* name;
    const char* part;
    int memorySize;
    const char*
        source;  // from the repository; examples/build.sh and the fixtures' script made them
    const char* hexName;
};

class PartEndToEnd : public ::testing::TestWithParam<ToolchainCase> {};

TEST_P(PartEndToEnd, ProgramsARealToolchainsFileWithEraseAndTheDeviceHoldsExactlyIt) {
    testing::RunDirectory directory;
    const std::string hex = sourceFileBytes(GetParam().source);
    directory.write(GetParam().hexName, hex);
    directory.write("flash.hex",
                    flashToHex(erasedUpTo(memoryFilledWith(0x00), GetParam().memorySize)));

    const auto run = runPiped(directory, {GetParam().hexName}, "jn",
                              deviceSettings(directory, {{"PELORIN_DEVICE", GetParam().part}}));

    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_EQ(run.output.find("Programmierfehler"), std::string::npos) << run.output;
    EXPECT_EQ(flashFromHex(directory.read("flash.hex")),
              erasedUpTo(erasedAndProgrammed(imageOfHexFile(hex)), GetParam().memorySize));
}

INSTANTIATE_TEST_SUITE_P(
    Parts, PartEndToEnd,
    ::testing::Values(
        ToolchainCase{"S52Sdcc", "at89s52", 8192, "tests/image/fixtures/pattern.ihx",
                      "pattern.ihx"},
        ToolchainCase{"S52As31", "at89s52", 8192, "tests/image/fixtures/tables.hex", "tables.hex"},
        ToolchainCase{"S51Sdcc", "at89s51", 4096, "examples/runlight.ihx", "runlight.ihx"},
        ToolchainCase{"S51As31", "at89s51", 4096, "examples/blinker.hex", "blinker.hex"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PartEndToEnd, AnotherPartIsNamedOnRowOneAndTheDefaultLeavesRowsOneAndTwoBlank) {
    testing::RunDirectory directory;
    const auto chosen = runPiped(directory, {"blinker"}, "nn",
                                 deviceSettings(directory, {{"PELORIN_DEVICE", "at89s52"}}));
    EXPECT_EQ(chosen.status, 0) << chosen.output << chosen.errors;
    EXPECT_TRUE(chosen.output.starts_with("     Baustein AT89S52\n\n     Parallelport LPT 1"))
        << chosen.output;

    const auto standard = runPiped(directory, {"blinker"}, "nn", deviceSettings(directory));
    EXPECT_EQ(standard.status, 0) << standard.output << standard.errors;
    EXPECT_TRUE(standard.output.starts_with("\n\n     Parallelport LPT 1")) << standard.output;
}

struct RefusedDeviceCase {
    const char* name;
    Environment board;
    int boardMemorySize;
    const char* answers;  // to the erase question and the terminal program's
    const char* line;
};

class RefusedDeviceEndToEnd : public ::testing::TestWithParam<RefusedDeviceCase> {};

TEST_P(RefusedDeviceEndToEnd, StopsBeforeTheEraseWithItsLineAndStatus2) {
    testing::RunDirectory directory;
    const FlashMemory kept = erasedUpTo(memoryFilledWith(0x00), GetParam().boardMemorySize);
    directory.write("flash.hex", flashToHex(kept));
    Environment settings = GetParam().board;
    settings["PELORIN_DEVICE"] = "at89s52";

    const auto run =
        runPiped(directory, {"blinker"}, GetParam().answers, deviceSettings(directory, settings));

    EXPECT_EQ(run.status, 2) << run.output << run.errors;
    EXPECT_NE(run.output.find("... programmieren\n\n      ****   " + std::string(GetParam().line) +
                              "   ****\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(flashFromHex(directory.read("flash.hex")), kept);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, RefusedDeviceEndToEnd,
    ::testing::Values(RefusedDeviceCase{"NoEcho",
                                        {{"PELORIN_SIM_FAULT", "absent"}},
                                        8192,
                                        "jn",
                                        "Keine Antwort: Verdrahtung, Versorgung, Quarz pr\xC3\xBC"
                                        "fen"},
                      RefusedDeviceCase{"WrongSignature",
                                        {{"PELORIN_SIM_DEVICE", "at89s51"}},
                                        4096,
                                        "jn",
                                        "Signatur 1E 51 06: AT89S51 statt AT89S52"},
                      RefusedDeviceCase{"LockedWithoutErase",
                                        {{"PELORIN_SIM_FAULT", "locked=3"}},
                                        8192,
                                        "nn",
                                        "Baustein gesperrt (Modus 3): Signatur nicht lesbar"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReprogrammingCase {
    const char* part;
    int status;  // of the second run, without erase
};

class ReprogrammingEndToEnd : public ::testing::TestWithParam<ReprogrammingCase> {};

// The AT89S8252 erases each byte as its serial write begins; the AT89S52 and AT89S51 need a
// Chip Erase before other code: their write only clears bits, so blinker's 30h at 0002h over
// runlight's 06h reads back as 00h.
TEST_P(ReprogrammingEndToEnd, OtherCodeWithoutEraseVerifiesOnlyWhereThePartErasesItsBytes) {
    testing::RunDirectory directory;
    directory.write("runlight.ihx", sourceFileBytes("examples/runlight.ihx"));
    const Environment settings = deviceSettings(directory, {{"PELORIN_DEVICE", GetParam().part}});
    const auto first = runPiped(directory, {"runlight.ihx"}, "jn", settings);
    ASSERT_EQ(first.status, 0) << first.output << first.errors;

    const auto withoutErase = runPiped(directory, {"blinker"}, "nn", settings);
    EXPECT_EQ(withoutErase.status, GetParam().status) << withoutErase.output;
    const bool failed = withoutErase.output.find(" 0    0200\n      ****   Programmierfehler!") !=
                        std::string::npos;
    EXPECT_EQ(failed, GetParam().status == 2) << withoutErase.output;

    const auto withErase = runPiped(directory, {"blinker"}, "jn", settings);
    EXPECT_EQ(withErase.status, 0) << withErase.output;
    EXPECT_EQ(flashFromHex(directory.read("flash.hex"))[2], 0x30);
}

INSTANTIATE_TEST_SUITE_P(Parts, ReprogrammingEndToEnd,
                         ::testing::Values(ReprogrammingCase{"at89s8252", 0},
                                           ReprogrammingCase{"at89s52", 2},
                                           ReprogrammingCase{"at89s51", 2}),
                         [](const auto& info) { return std::string(info.param.part); });

struct UnwritableByteCase {
    const char* name;
    const char* part;
    int memorySize;
    Environment board;  // a write that lasts longer than the program waits before reading back
};

class UnwritableByteEndToEnd : public ::testing::TestWithParam<UnwritableByteCase> {};

// The AT89S52 and AT89S51 write only clear bits, and while a write runs every read answers FF:
// the file's FF over the device's 00 without erase can't be written, and no read-back taken
// during a long write may pass for it.
TEST_P(UnwritableByteEndToEnd, FileByteFFOverDeviceByte00FailsItsVerifyAtOnce) {
    testing::RunDirectory directory;
    directory.write("leadff.hex", sourceFileBytes("tests/end_to_end/fixtures/leading-ff.hex"));
    const FlashMemory kept = erasedUpTo(memoryFilledWith(0x00), GetParam().memorySize);
    directory.write("flash.hex", flashToHex(kept));
    Environment settings = GetParam().board;
    settings["PELORIN_DEVICE"] = GetParam().part;

    const auto run = runPiped(directory, {"leadff"}, "nn", deviceSettings(directory, settings));

    EXPECT_EQ(run.status, 2) << run.output << run.errors;
    EXPECT_NE(run.output.find(" 0\n      ****   Programmierfehler!   ****\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(flashFromHex(directory.read("flash.hex")), kept);
}

INSTANTIATE_TEST_SUITE_P(
    SlowWrites, UnwritableByteEndToEnd,
    ::testing::Values(
        UnwritableByteCase{"S52Writing2ms", "at89s52", 8192, {{"PELORIN_SIM_WRITE_US", "2000"}}},
        UnwritableByteCase{"S51Writing2ms", "at89s51", 4096, {{"PELORIN_SIM_WRITE_US", "2000"}}},
        UnwritableByteCase{"S52Slow", "at89s52", 8192, {{"PELORIN_SIM_FAULT", "slow"}}},
        UnwritableByteCase{"S51AsItsDatasheetSays", "at89s51", 4096, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Lock mode 3 hides the signature until Chip Erase clears the lock bits: with the erase
// answered J the device is erased first, then known by its signature and programmed, or
// refused by it before anything is written.
struct LockedWithEraseCase {
    const char* name;
    Environment board;
    int status;
    const char* refusal;  // the line after the heading, or nothing when it is programmed
};

class LockedWithEraseEndToEnd : public ::testing::TestWithParam<LockedWithEraseCase> {};

TEST_P(LockedWithEraseEndToEnd, ErasesThenChecksTheSignatureBeforeWriting) {
    testing::RunDirectory directory;
    const std::string hex = sourceFileBytes("tests/image/fixtures/pattern.ihx");
    directory.write("pattern.ihx", hex);
    // Within the smaller part's 4 KB, as a memory file of more is refused.
    directory.write("flash.hex", flashToHex(erasedUpTo(memoryFilledWith(0x00), 4096)));
    Environment settings = GetParam().board;
    settings["PELORIN_DEVICE"] = "at89s52";
    settings["PELORIN_SIM_FAULT"] = "locked=3";

    const auto run =
        runPiped(directory, {"pattern.ihx"}, "jn", deviceSettings(directory, settings));

    EXPECT_EQ(run.status, GetParam().status) << run.output << run.errors;
    EXPECT_EQ(run.output.find("gesperrt"), std::string::npos) << run.output;
    const KeptFlash device = keptFlashFromHex(directory.read("flash.hex"));
    EXPECT_EQ(device.lockBits, LockBits{}) << "the erase cleared them";
    if (GetParam().refusal) {
        // The screen said only which part answered, not that it was erased all the same.
        EXPECT_NE(
            run.output.find("... programmieren\n\n      ****   " + std::string(GetParam().refusal) +
                            "   ****\n      ****   Baustein gel\u00F6scht: Speicher leer, "
                            "Sperre aufgehoben   ****\n"),
            std::string::npos)
            << run.output;
        EXPECT_EQ(device.memory, memoryFilledWith(0xFF)) << "erased, nothing written";
    } else {
        EXPECT_EQ(run.output.find("Programmierfehler"), std::string::npos) << run.output;
        EXPECT_EQ(device.memory, erasedAndProgrammed(imageOfHexFile(hex)));
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, LockedWithEraseEndToEnd,
                         ::testing::Values(LockedWithEraseCase{"S52", {}, 0, nullptr},
                                           LockedWithEraseCase{
                                               "S51WhereS52IsChosen",
                                               {{"PELORIN_SIM_DEVICE", "at89s51"}},
                                               2,
                                               "Signatur 1E 51 06: AT89S51 statt AT89S52"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PartEndToEnd, AFileReachingPastTheS51sFourKilobytesIsRefusedAndTheDeviceUntouched) {
    testing::RunDirectory directory;
    directory.write("pattern.ihx", sourceFileBytes("tests/image/fixtures/pattern.ihx"));
    const FlashMemory kept = erasedUpTo(memoryFilledWith(0x00), 4096);
    directory.write("flash.hex", flashToHex(kept));

    const auto run = runPiped(directory, {"pattern.ihx"}, "jn",
                              deviceSettings(directory, {{"PELORIN_DEVICE", "at89s51"}}));

    EXPECT_EQ(run.status, 4) << run.output << run.errors;
    // The table at 1FF0h stands on line 6.
    EXPECT_NE(run.output.find("Zeile 6: Adresse au\xC3\x9F"
                              "erhalb des Speichers"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(flashFromHex(directory.read("flash.hex")), kept);
}

class UnknownPartEndToEnd : public ::testing::TestWithParam<const char*> {};

// The name is shown as it was set: a UTF-8 one too.
TEST_P(UnknownPartEndToEnd, IsRefusedBeforeTheScreenOpensListingTheParts) {
    testing::RunDirectory directory;
    // No input: the program ends before it would read any.
    const auto run = runPiped(directory, {"blinker"}, "",
                              deviceSettings(directory, {{"PELORIN_DEVICE", GetParam()}}));

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "pelorin: PELORIN_DEVICE=" + std::string(GetParam()) +
                              " ist unbekannt.\n"
                              "pelorin: M\u00F6gliche Werte: at89s8252 (Standard), at89s52, "
                              "at89s51.\n");
    EXPECT_FALSE(directory.holds("flash.hex"));
}

INSTANTIATE_TEST_SUITE_P(Names, UnknownPartEndToEnd,
                         ::testing::Values("at89c51", "AT89S52", "at89s52\u00E4"));

}  // namespace
}  // namespace pelorin
