#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "end_to_end/program_run.h"
#include "end_to_end/programmed_memory.h"
#include "links/sim/flash_memory_file.h"
#include "os/file_descriptor.h"

namespace pelorin {
namespace {

using testing::RunDirectory;

struct StationsCase {
    const char* name;
    const char* port;  // the command line's; the parameter file holds LPT1
    bool fileWritten;
};

class StationsInOneDirectory : public ::testing::TestWithParam<StationsCase> {};

// A station in the background, its answers in a file, what it shows in another.
pid_t startStation(const RunDirectory& directory, const std::string& station,
                   const std::vector<std::string>& arguments) {
    directory.write(station + ".keys", "jn");
    const pid_t child = fork();
    if (child == 0) {
        const int input = ::open((directory.path() / (station + ".keys")).c_str(), O_RDONLY);
        const int output =
            ::open((directory.path() / (station + ".out")).c_str(), O_WRONLY | O_CREAT, 0644);
        dup2(input, 0);
        dup2(output, 1);
        dup2(output, 2);
        testing::becomeProgram(directory, arguments, {{"PELORIN_SIM_FLASH", station + ".hex"}});
    }
    return child;
}

// Stations of a production line started together in one working directory, while a third run
// writes Pelorin.par (the test holds its lock for a moment): the second station ended at once
// with "Pelorin.par wird von einem anderen Lauf geschrieben" (error 70), though the stored count
// was good. A file that would not change is not written; one that must be waits its turn.
TEST_P(StationsInOneDirectory, AllProgramWhileAnotherRunWritesTheParameterFile) {
    RunDirectory directory;
    const FileDescriptor held(
        ::open((directory.path() / "Pelorin.par").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    const std::vector<std::string> stations{"left", "right"};
    std::vector<pid_t> runs;
    for (const std::string& station : stations)
        runs.push_back(startStation(directory, station, {GetParam().port, "blinker"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ::flock(held.get(), LOCK_UN);

    const auto limit = std::chrono::steady_clock::now() + testing::runLimit;
    const MemoryImage blinker =
        testing::imageOfHexFile(testing::sourceFileBytes("examples/blinker.hex"));
    for (std::size_t index = 0; index < stations.size(); ++index) {
        EXPECT_EQ(testing::reapWithin(runs[index], limit), 0)
            << directory.read(stations[index] + ".out");
        EXPECT_EQ(flashFromHex(directory.read(stations[index] + ".hex")),
                  testing::erasedAndProgrammed(blinker))
            << stations[index];
    }
    const bool written = directory.read("Pelorin.par") != testing::machineParameterFile();
    EXPECT_EQ(written, GetParam().fileWritten);
}

INSTANTIATE_TEST_SUITE_P(Ports, StationsInOneDirectory,
                         ::testing::Values(StationsCase{"TheStoredPort", "-lpt1", false},
                                           StationsCase{"AnotherPort", "-lpt2", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelorin
