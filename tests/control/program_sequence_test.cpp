#include "control/program_sequence.h"

#include <gtest/gtest.h>

#include "fakes/fake_platform.h"

namespace pelorin {
namespace {

TEST(ProgramSequence, ClosingQuestionAnsweredNoEndsWithoutRunningTheTerminal) {
    testing::FakeMachine machine;
    machine.commandTail = "prog";
    machine.files.files["PROG.HEX"] = ":00000001FF\r\n";
    machine.keyboard.type("nn");
    Platform platform = machine.platform();
    EXPECT_EQ(runProgramSequence(platform), exit_status::success);
    EXPECT_TRUE(machine.shell.commands.empty());
}

}  // namespace
}  // namespace pelorin
