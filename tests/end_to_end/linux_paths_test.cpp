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
