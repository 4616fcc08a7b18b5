#include <gtest/gtest.h>

#include "end_to_end/program_run.h"

namespace pelorin {
namespace {

using testing::RunDirectory;
using testing::runPiped;

// Names used up, so the run itself ends with 3 and never touches the device's memory.
const std::string namesUsedUpThenNo = "toolongname1\ntoolongname2\ntoolongname3\nn";

// What a backend keeps beyond the run is part of the run: when it can't be written, the
// program says so and does not end with success.
TEST(KeptStateEndToEnd, SimulatedMemoryThatCannotBeWrittenBackFailsTheRun) {
    RunDirectory directory;
    const auto run = runPiped(directory, {}, namesUsedUpThenNo,
                              {{"PELORIN_SIM_FLASH", "no-such-directory/flash.hex"}});
    EXPECT_EQ(run.status, 3) << run.errors;
    EXPECT_NE(run.errors.find("PELORIN_SIM_FLASH"), std::string::npos) << run.errors;
}

TEST(KeptStateEndToEnd, CompleteRunWhoseSimulatedMemoryCannotBeWrittenEndsWithStatusOne) {
    RunDirectory directory;
    const auto run =
        runPiped(directory, {"blinker"}, "jn",
                 {{"PELORIN_SIM_FLASH", "gone/flash.hex"}, {"PELORIN_SIM_WRITE_US", "0"}});
    EXPECT_EQ(run.output.find("Programmierfehler"), std::string::npos) << run.output;
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_NE(run.errors.find("gone/flash.hex"), std::string::npos) << run.errors;
}

TEST(KeptStateEndToEnd, TraceOnAFullDiskFailsTheRun) {
    RunDirectory directory;
    const auto run = runPiped(directory, {}, namesUsedUpThenNo, {{"PELORIN_TRACE", "/dev/full"}});
    EXPECT_EQ(run.status, 3) << run.errors;
    EXPECT_NE(run.errors.find("PELORIN_TRACE"), std::string::npos) << run.errors;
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
