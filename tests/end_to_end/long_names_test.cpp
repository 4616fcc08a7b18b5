#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end/program_run.h"

namespace pelorin {
namespace {

using testing::RunDirectory;
using testing::runPiped;

// The rows of the text written at the end, row 1 first.
std::vector<std::string> rowsOf(const std::string& output) {
    std::vector<std::string> rows;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    rows.resize(25);
    return rows;
}

// Directories whose names take the path far beyond a row.
const std::string longDirectories =
    "firmware-builds-of-the-production-line/board-revision-c-with-the-larger-flash";

std::string dosPathOf(const std::filesystem::path& path) {
    std::string dosPath = "c:" + path.string();
    for (char& character : dosPath)
        if (character == '/') character = '\\';
    return dosPath;
}

// The name ran on from row 5 into row 6, where the erase question overwrote it, and the
// detail line of the report below took 93 columns, two rows.
TEST(LongNamesEndToEnd, DosPathKeepsRow5AndTheReportsDetailWithinTheirRows) {
    RunDirectory directory;
    const std::filesystem::path hexDirectory = directory.path() / longDirectories / "PROG.HEX";
    std::filesystem::create_directories(hexDirectory);
    const std::string dosPath = dosPathOf(hexDirectory);
    ASSERT_GT(dosPath.size(), 100u);

    const auto run = runPiped(directory, {dosPath}, "n");

    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    const std::vector<std::string> rows = rowsOf(run.output);
    EXPECT_TRUE(rows[4].starts_with("     C:\\TMP\\")) << run.output;
    EXPECT_TRUE(rows[4].ends_with("...\\PROG.HEX wird gesendet ...")) << run.output;
    EXPECT_LE(rows[4].size(), 80u);
    EXPECT_EQ(rows[5], "      ... vorher den Speicher komplett l\u00F6schen (J/N)? N");
    const auto detail = std::find_if(rows.begin(), rows.end(), [](const std::string& row) {
        // The command line gives a long name the extension "hex".
        return row.ends_with("...\\PROG.hex ist ein Verzeichnis, keine Datei");
    });
    ASSERT_NE(detail, rows.end()) << run.output;
    EXPECT_TRUE(detail->starts_with("C:\\TMP\\")) << *detail;
    EXPECT_EQ(detail->size(), 80u) << "the name fills what the row leaves";
}

// Row 5 stayed blank: the name did not fit behind column 6 and went to rows 6 and 7.
TEST(LongNamesEndToEnd, ReadIntoALongPathNamesItOnRow5) {
    RunDirectory directory;
    std::filesystem::create_directories(directory.path() / longDirectories);
    const std::string name = longDirectories + "/back.hex";

    const auto run = runPiped(directory, {"--read=" + name}, "n", {{"PELORIN_DEVICE", "at89s51"}});

    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    const std::vector<std::string> rows = rowsOf(run.output);
    EXPECT_TRUE(rows[4].starts_with("     Baustein wird nach firmware-builds-of-")) << run.output;
    EXPECT_TRUE(rows[4].ends_with(".../back.hex gelesen ...")) << run.output;
    EXPECT_EQ(rows[4].size(), 80u);
    EXPECT_EQ(rows[5], "");
    EXPECT_EQ(rows[6], "");
    EXPECT_TRUE(directory.holds(name));
}

}  // namespace
}  // namespace pelorin
