#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "end_to_end/production_runs.h"
#include "end_to_end/program_run.h"
#include "fakes/crlf_lines.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing::answersForChips;
using testing::deviceSettings;
using testing::Environment;
using testing::fieldsOf;
using testing::fileBytes;
using testing::reapWithin;
using testing::RunDirectory;
using testing::runPiped;
using testing::serialInMemory;
using testing::startInBackground;
using testing::withFile;

// Where the shared counter and log of several runs lie: a directory of its own.
class LineDirectory {
public:
    LineDirectory()
        : path_(fs::temp_directory_path() / ("pelorin-line-" + std::to_string(getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~LineDirectory() { fs::remove_all(path_); }
    std::string counter() const { return (path_ / "next.ser").string(); }
    std::string log() const { return (path_ / "chips.csv").string(); }
    std::vector<std::string> options() const {
        return {"--repeat", "--serial-number=1FF8,8,ascii", "--serial-file=" + counter(),
                "--log=" + log()};
    }

private:
    fs::path path_;
};

TEST(ProductionEndToEnd, ASeriesNumbersEachChipAndLogsEveryOne) {
    RunDirectory directory;
    LineDirectory line;
    const auto run = runPiped(directory, withFile(line.options()), answersForChips(3),
                              deviceSettings(directory));
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find("Baustein 3 fertig: in Ordnung (Nummer 3)"), std::string::npos)
        << run.output;
    EXPECT_EQ(serialInMemory(directory), "00000003");
    EXPECT_EQ(fileBytes(line.counter()), "4\r\n");
    const std::vector<std::string> lines = testing::crlfLines(fileBytes(line.log()));
    ASSERT_EQ(lines.size(), 4u);
    for (int chip = 1; chip <= 3; ++chip) {
        const std::vector<std::string> fields = fieldsOf(lines[chip]);
        ASSERT_EQ(fields.size(), 8u) << lines[chip];
        EXPECT_EQ(fields[1], std::to_string(chip));
        EXPECT_EQ(fields[2], "AT89S8252");
        EXPECT_EQ(fields[4], "BLINKER.hex");
        EXPECT_EQ(fields[6], "ok");
    }
}

// Two programmers on two links at once, one counter and one log.
TEST(ProductionEndToEnd, TwoRunsAtOnceShareTheCounterAndTheLog) {
    constexpr int chipsEach = 5;
    RunDirectory first;
    RunDirectory second;
    LineDirectory line;
    testing::programTwoSeriesAtOnce(first, second, withFile(line.options()), chipsEach);

    EXPECT_EQ(fileBytes(line.counter()), std::to_string(2 * chipsEach + 1) + "\r\n");
    const std::vector<std::string> lines = testing::crlfLines(fileBytes(line.log()));
    ASSERT_EQ(lines.size(), 1u + 2 * chipsEach);
    EXPECT_EQ(lines[0], "time,serial,part,signature,file,crc32,result,seconds");
    std::set<std::string> numbers;
    for (std::size_t index = 1; index < lines.size(); ++index) {
        const std::vector<std::string> fields = fieldsOf(lines[index]);
        ASSERT_EQ(fields.size(), 8u) << lines[index];
        EXPECT_EQ(fields[6], "ok");
        numbers.insert(fields[1]);
    }
    std::set<std::string> expected;
    for (int number = 1; number <= 2 * chipsEach; ++number) expected.insert(std::to_string(number));
    EXPECT_EQ(numbers, expected) << "every number once";
}

// Power lost or the program killed while a chip is programmed: its number was taken.
TEST(ProductionEndToEnd, ANumberTakenByAKilledRunIsNeverGivenAgain) {
    RunDirectory killed;
    LineDirectory line;
    const pid_t run = startInBackground(killed, withFile(line.options()), answersForChips(1),
                                        deviceSettings(killed, {{"PELORIN_SIM_FAULT", "slow"}}));
    const auto limit = std::chrono::steady_clock::now() + testing::runLimit;
    while (fileBytes(line.counter()) != "2\r\n" && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(run, SIGKILL);
    EXPECT_EQ(reapWithin(run, limit), -SIGKILL);
    EXPECT_FALSE(fs::exists(line.log())) << "the killed chip never ended";

    RunDirectory next;
    const auto nextRun =
        runPiped(next, withFile(line.options()), answersForChips(1), deviceSettings(next));
    EXPECT_EQ(nextRun.status, 0) << nextRun.output << nextRun.errors;
    EXPECT_EQ(serialInMemory(next), "00000002");
    EXPECT_EQ(fileBytes(line.counter()), "3\r\n");
    const std::vector<std::string> lines = testing::crlfLines(fileBytes(line.log()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(fieldsOf(lines[1])[1], "2");
}

// The chip is let go before the question for the next: the simulated memory holds it by then,
// not only once the series ends.
TEST(ProductionEndToEnd, TheSimulatedMemoryIsKeptAfterEachChipOfASeries) {
    RunDirectory directory;
    testing::TerminalRun run(directory, {"--repeat", "blinker"}, deviceSettings(directory));
    ASSERT_TRUE(run.waitFor("(J/N)?")) << run.output;
    run.type("j");
    ASSERT_TRUE(run.waitFor("programmieren (J/N, Enter = J)?")) << run.output;
    const MemoryImage blinker =
        testing::imageOfHexFile(testing::sourceFileBytes("examples/blinker.hex"));
    ASSERT_TRUE(directory.holds("flash.hex"));
    EXPECT_EQ(flashFromHex(directory.read("flash.hex")), testing::erasedAndProgrammed(blinker));
    run.type("n");
    ASSERT_TRUE(run.waitFor("starten (J/N)?"));
    run.type("n");
    EXPECT_EQ(run.finish(), 0) << run.output;
}

// On a terminal, Enter is J, a key typed as soon as the question shows counts, and one typed
// while a chip is programmed does not answer the question that follows it: the next chip may
// not be in its socket yet.
TEST(ProductionEndToEnd, AtTheTerminalEnterGoesOnAndKeysTypedAheadAreDropped) {
    RunDirectory directory;
    testing::TerminalRun run(directory, {"--repeat", "blinker"}, deviceSettings(directory));
    const std::string question = "      N\u00E4chsten Baustein programmieren (J/N, Enter = J)?";
    ASSERT_TRUE(run.waitFor("(J/N)?")) << run.output;
    run.type("n");
    ASSERT_TRUE(run.waitFor(question));
    run.type("\r");
    run.type("j");
    ASSERT_TRUE(run.waitFor("Baustein 2 fertig: in Ordnung"));
    ASSERT_TRUE(run.waitFor(question));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(run.waitFor(question));
    EXPECT_FALSE(run.screen.shows("Baustein 3")) << "the key typed ahead was taken";
    run.type("n");
    ASSERT_TRUE(run.waitFor(question + " N"));
    ASSERT_TRUE(run.waitFor("starten (J/N)?"));
    run.type("n");
    EXPECT_EQ(run.finish(), 0) << run.output;
}

}  // namespace
}  // namespace pelorin
