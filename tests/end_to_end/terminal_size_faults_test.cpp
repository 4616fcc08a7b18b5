#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

#include "end_to_end/fault_checks.h"
#include "end_to_end/program_run.h"
#include "platform/screen.h"

namespace pelorin {
namespace {

using testing::RunDirectory;
using testing::TerminalRun;
using testing::TerminalScreen;

const std::string portLine = "     Parallelport LPT 1 (hex/dez) : 378 / 888     Zeitbasis:";
const std::string eraseQuestion = "     BLINKER.HEX wird gesendet ...";
const std::string closingQuestionAnswered =
    "      Terminalprogramm  PC <-V24-> \u00B5C  starten (J/N)? N";

// Row 4 from its start to its count: the stored one, or one measured anew where the start's
// probe on a loaded machine found the stored count off; either stands whole on the row.
bool showsTimeBaseRow(const std::string& row) {
    const std::string start = std::string(50, ' ') + "-> ";
    return row.starts_with(start) && row.size() > start.size() &&
           std::isdigit(static_cast<unsigned char>(row[start.size()]));
}

// The header of the screen, all of it: so the screen was drawn whole.
bool showsWholeHeader(const TerminalScreen& screen) {
    return screen.row(3) == portLine && showsTimeBaseRow(screen.row(4)) &&
           screen.row(5) == eraseQuestion &&
           screen.row(6).find("vorher den Speicher komplett l\u00F6schen (J/N)?") !=
               std::string::npos;
}

bool showsPartOfEraseQuestion(const TerminalScreen& screen) {
    return screen.row(6).find("vorher") != std::string::npos;
}

// A run in the full size for comparison: how it ends when nothing disturbs it.
int undisturbedStatus() {
    RunDirectory directory;
    TerminalRun run(directory, {"blinker"});
    EXPECT_TRUE(run.waitUntil(showsWholeHeader)) << run.output;
    run.type("n");
    EXPECT_TRUE(run.waitFor("Terminalprogramm")) << run.output;
    run.type("n");
    return run.finish();
}

struct SmallTerminal {
    int rows;
    int columns;
};

void PrintTo(const SmallTerminal& param, std::ostream* out) {
    *out << param.rows << "x" << param.columns;
}

class SmallTerminalRun : public ::testing::TestWithParam<SmallTerminal> {};

TEST_P(SmallTerminalRun, RunsToItsEndAsOnTheFullScreenAndGivesTheTerminalBack) {
    const int expectedStatus = undisturbedStatus();
    RunDirectory directory;
    TerminalRun run(directory, {"blinker"}, {}, GetParam().rows, GetParam().columns);
    // Little of the screen shows on the smallest terminals; once the program draws, it takes
    // keys, and the keys answer both questions regardless.
    ASSERT_TRUE(run.waitUntil([&run](const TerminalScreen&) {
        return run.output.find("\x1b[0;97;44m") != std::string::npos;
    })) << run.output;
    run.type("nn");
    EXPECT_EQ(run.finish(), expectedStatus) << run.output;
    EXPECT_TRUE(testing::terminalGivenBack(run));
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallTerminalRun,
                         ::testing::Values(SmallTerminal{24, 79}, SmallTerminal{10, 40},
                                           SmallTerminal{1, 1}),
                         [](const auto& info) {
                             return std::to_string(info.param.rows) + "x" +
                                    std::to_string(info.param.columns);
                         });

TEST(TerminalResizeEndToEnd, ScreenIsDrawnWholeAgainOnceItFits) {
    const int expectedStatus = undisturbedStatus();
    RunDirectory directory;
    TerminalRun run(directory, {"blinker"}, {}, 10, 40);
    ASSERT_TRUE(run.waitUntil(showsPartOfEraseQuestion)) << run.output;
    EXPECT_EQ(run.screen.row(3) + " ", portLine.substr(0, 40));

    testing::growTerminal(run, 25, 80);
    EXPECT_TRUE(run.waitUntil(showsWholeHeader)) << run.output;
    run.type("n");
    ASSERT_TRUE(run.waitFor("Terminalprogramm")) << run.output;

    // Smaller again (the replica stays larger than what is drawn), then larger than the
    // screen: it stands whole at the top left.
    const std::size_t drawnBefore = run.output.size();
    run.resize(12, 50);
    ASSERT_TRUE(run.waitUntil([&](const TerminalScreen&) {
        return run.output.find("\x1b[2J", drawnBefore) != std::string::npos;
    })) << "no redraw";
    testing::growTerminal(run, 30, 100);
    EXPECT_TRUE(run.waitUntil(showsWholeHeader)) << run.output;
    run.type("n");
    EXPECT_TRUE(run.waitFor(closingQuestionAnswered)) << run.output;
    EXPECT_EQ(run.finish(), expectedStatus) << run.output;
    EXPECT_TRUE(testing::terminalGivenBack(run));
}

// Some consoles report no size at all; the screen is then drawn in its own 80 x 25.
TEST(TerminalResizeEndToEnd, TerminalWithoutSizeGetsTheWholeScreen) {
    const int expectedStatus = undisturbedStatus();
    RunDirectory directory;
    TerminalRun run(directory, {"blinker"});
    ASSERT_TRUE(run.waitUntil(showsWholeHeader)) << run.output;
    run.screen = TerminalScreen(screenRows, screenColumns);
    run.resize(0, 0);
    EXPECT_TRUE(run.waitUntil(showsWholeHeader)) << run.output;
    run.type("n");
    ASSERT_TRUE(run.waitFor("Terminalprogramm")) << run.output;
    run.type("n");
    EXPECT_EQ(run.finish(), expectedStatus) << run.output;
    EXPECT_TRUE(testing::terminalGivenBack(run));
}

}  // namespace
}  // namespace pelorin
