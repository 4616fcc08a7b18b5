#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end/program_run.h"
#include "end_to_end/programmed_memory.h"
#include "links/sim/flash_memory_file.h"

namespace pelorin {
namespace {

using testing::RunDirectory;

struct PathCase {
    const char* name;
    // The arguments, given the run directory; the file is fw/Blinker.hex in it.
    std::function<std::vector<std::string>(const RunDirectory&)> arguments;
    std::string keys;
    const char* shownOnRow5;  // how row 5 begins to name the file, from column 6
};

void PrintTo(const PathCase& param, std::ostream* out) {
    *out << param.name;
}

class LinuxPath : public ::testing::TestWithParam<PathCase> {};

// A word with a "/" was taken by the DOS rules: a long one was dropped and the name prompt came,
// a short one was upper-cased; at the prompt ".hex" was added and the length rule refused it.
TEST_P(LinuxPath, NamesTheFileAsTypedAndProgramsIt) {
    RunDirectory directory;
    std::filesystem::create_directory(directory.path() / "fw");
    directory.write("fw/Blinker.hex", testing::sourceFileBytes("examples/blinker.hex"));

    const auto run = testing::runPiped(directory, GetParam().arguments(directory), GetParam().keys,
                                       testing::deviceSettings(directory));

    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    std::istringstream lines(run.output);
    std::string row5;
    for (int row = 1; row <= 5; ++row) std::getline(lines, row5);
    EXPECT_TRUE(row5.starts_with("     " + std::string(GetParam().shownOnRow5))) << run.output;
    EXPECT_TRUE(row5.ends_with("/Blinker.hex wird gesendet ...")) << run.output;
    const MemoryImage blinker =
        testing::imageOfHexFile(testing::sourceFileBytes("examples/blinker.hex"));
    EXPECT_EQ(flashFromHex(directory.read("flash.hex")), testing::erasedAndProgrammed(blinker));
}

INSTANTIATE_TEST_SUITE_P(
    Words, LinuxPath,
    ::testing::Values(
        PathCase{"Relative",
                 [](const RunDirectory&) { return std::vector<std::string>{"fw/Blinker.hex"}; },
                 "jn", "fw/Blinker.hex"},
        PathCase{"UpAndBackWithThePort",
                 [](const RunDirectory& directory) {
                     return std::vector<std::string>{
                         "-lpt1", "../" + directory.path().filename().string() + "/fw/Blinker.hex"};
                 },
                 "jn", "../"},
        PathCase{"Absolute",
                 [](const RunDirectory& directory) {
                     return std::vector<std::string>{
                         (directory.path() / "fw/Blinker.hex").string()};
                 },
                 "jn", "/"},
        PathCase{"TypedAtThePrompt", [](const RunDirectory&) { return std::vector<std::string>{}; },
                 "fw/Blinker.hex\njn", "fw/Blinker.hex"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BytesCase {
    const char* name;
    std::string directory;  // holds the HEX file
    std::string file;
    std::string shownOnRow5;  // from column 6, in UTF-8 as the terminal shows it
};

void PrintTo(const BytesCase& param, std::ostream* out) {
    *out << param.name;
}

class LinuxPathBytes : public ::testing::TestWithParam<BytesCase> {};

// A path with a space was split into two words; one with a character that code page 437 lacks
// was turned into other bytes: "Pfad nicht gefunden" either way. The path reaches the file
// system byte for byte, for the HEX file, --read and --log alike; the screen shows a stand-in
// for what the code page lacks, the log the name as it is.
TEST_P(LinuxPathBytes, ReachTheFileSystemAsGivenAndShowAStandIn) {
    const BytesCase& given = GetParam();
    RunDirectory directory;
    // The AT89S52 reads its memory back in a third of the AT89S8252's time.
    const testing::Environment settings =
        testing::deviceSettings(directory, {{"PELORIN_DEVICE", "at89s52"}});
    std::filesystem::create_directory(directory.path() / given.directory);
    const std::string path = given.directory + "/" + given.file;
    directory.write(path, testing::sourceFileBytes("examples/blinker.hex"));

    const auto run = testing::runPiped(directory, {"--log=" + given.directory + "/chips.csv", path},
                                       "jn", settings);

    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    std::istringstream lines(run.output);
    std::string row5;
    for (int row = 1; row <= 5; ++row) std::getline(lines, row5);
    EXPECT_EQ(row5, "     " + given.shownOnRow5) << run.output;
    const MemoryImage blinker =
        testing::imageOfHexFile(testing::sourceFileBytes("examples/blinker.hex"));
    EXPECT_EQ(flashFromHex(directory.read("flash.hex")), testing::erasedAndProgrammed(blinker));
    EXPECT_NE(directory.read(given.directory + "/chips.csv").find("," + path + ","),
              std::string::npos)
        << directory.read(given.directory + "/chips.csv");

    const auto read =
        testing::runPiped(directory, {"--read=" + given.directory + "/back.hex"}, "n", settings);
    EXPECT_EQ(read.status, 0) << read.output << read.errors;
    EXPECT_TRUE(directory.holds(given.directory + "/back.hex")) << read.output;
}

// 81 euro signs of three bytes and "Blinker.hex" and one more: 255 bytes, the longest name.
std::string longestName() {
    std::string name;
    for (int sign = 0; sign < 81; ++sign) name += "\u20AC";
    return name + "Blinker.hexx";
}

INSTANTIATE_TEST_SUITE_P(
    Names, LinuxPathBytes,
    ::testing::Values(
        BytesCase{"Space", "my fw", "Blinker.hex", "my fw/Blinker.hex wird gesendet ..."},
        BytesCase{"EuroSign", "n\u20ACme", "Blinker.hex", "n?me/Blinker.hex wird gesendet ..."},
        BytesCase{"Umlaut", "m\u00E4rz", "Blinker.hex", "m\u00E4rz/Blinker.hex wird gesendet ..."},
        BytesCase{"NotUtf8", "n\xA4me", "Blinker.hex", "n?me/Blinker.hex wird gesendet ..."},
        BytesCase{"LongestName", "n\u20ACme", longestName(),
                  "n?me/??????????????????????...???????????????Blinker.hexx wird gesendet ..."}),
    [](const auto& info) { return std::string(info.param.name); });

// Case as on disk: a Linux path is not looked up in other cases, as a DOS name is.
TEST(LinuxPathEndToEnd, PathInAnotherCaseIsNotFoundAndTheLogSaysWhich) {
    RunDirectory directory;
    std::filesystem::create_directory(directory.path() / "fw");
    directory.write("fw/Blinker.hex", testing::sourceFileBytes("examples/blinker.hex"));

    const auto run = testing::runPiped(directory, {"fw/blinker.hex"}, "");

    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_TRUE(run.output.starts_with("     fw/blinker.hex: Datei nicht gefunden!!\n"))
        << run.output;
    EXPECT_NE(run.output.find("Eingabe nach Dateiende"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace pelorin
