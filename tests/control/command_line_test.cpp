#include "control/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/command_words.h"

namespace pelorin {
namespace {

struct CommandLineCase {
    std::string commandTail;
    std::int16_t lptNumber;
    std::string hexFileName;
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, GivesThePortAndTheFileName) {
    const CommandLineCase& given = GetParam();
    RunState state;
    state.lptNumber = 9;
    state.hexFileName = "stale";
    parseCommandLine(testing::commandWords(given.commandTail), state);
    EXPECT_EQ(state.lptNumber, given.lptNumber);
    EXPECT_EQ(state.hexFileName, given.hexFileName);
}

INSTANTIATE_TEST_SUITE_P(
    Words, CommandLine,
    ::testing::Values(
        CommandLineCase{"", 0, ""}, CommandLineCase{"prog", 0, "PROG.HEX"},
        CommandLineCase{"-lpt2 test", 2, "TEST.HEX"},
        CommandLineCase{"test.hex -LPT1", 1, "TEST.HEX"},
        CommandLineCase{"TEST\t-lpt1", 1, "TEST.HEX"}, CommandLineCase{"blinker", 0, "BLINKER.hex"},
        CommandLineCase{"a.hx", 0, "A.HX.HEX"}, CommandLineCase{"abc.de", 0, "ABC.DE.hex"},
        CommandLineCase{"firmware.hex", 0, "FIRMWARE.HEX"},
        CommandLineCase{"abcde.hex", 0, "ABCDE.HEX"}, CommandLineCase{"firmware1", 0, ""},
        CommandLineCase{"ABCDEFGH.HX", 0, ""}, CommandLineCase{"c:\\prog", 0, "C:\\PROG.hex"},
        CommandLineCase{"c:\\work\\prog.ihx", 0, "C:\\WORK\\PROG.hex"},
        CommandLineCase{"c:\\work\\prog.hx", 0, "C:\\WORK\\PROG.hex"},
        CommandLineCase{"c:\\work\\prog.h", 0, "C:\\WORK\\PROG.hex"},
        CommandLineCase{"c:\\work\\program", 0, "C:\\WORK\\PROGRAM.hex"},
        CommandLineCase{"c:\\work\\prog.", 0, "C:\\WORK\\PROG..hex"},
        CommandLineCase{"..\\prog\\test.hex", 0, ""}, CommandLineCase{"..\\a.hex", 0, "..\\A.HEX"},
        CommandLineCase{"one two three", 0, "TWO.HEX"}, CommandLineCase{"a b -lpt1", 0, "B.HEX"},
        CommandLineCase{"-lpt3", 0, "-LPT3.hex"}, CommandLineCase{"-LPT0", 0, "-LPT0.hex"},
        CommandLineCase{"-LPT12", 0, "-LPT12.hex"}, CommandLineCase{"-Lpt1", 1, ""},
        CommandLineCase{"-lpt1 -lpt2", 2, ""},
        // Separators: leading, repeated and trailing spaces and tabs change nothing.
        CommandLineCase{"   -lpt2  \t test \t ", 2, "TEST.HEX"},
        CommandLineCase{"\tprog", 0, "PROG.HEX"},
        // The tail ends at its carriage return or at a NUL.
        CommandLineCase{"prog\r-lpt1", 0, "PROG.HEX"},
        CommandLineCase{std::string("prog\0-lpt1", 10), 0, "PROG.HEX"},
        // Only a to z are upper-cased.
        CommandLineCase{"m\x84rz", 0, "M\x84RZ.HEX"},
        // A word with a "/" is a Linux path, of any length: as typed, case and all.
        CommandLineCase{"/home/me/fw/Blinker.hex", 0, "/home/me/fw/Blinker.hex"},
        CommandLineCase{"-lpt2 ../build/app.ihx", 2, "../build/app.ihx"},
        CommandLineCase{"fw/a", 0, "fw/a"}, CommandLineCase{"prog ./Prog", 0, "./Prog"},
        CommandLineCase{"./Prog prog", 0, "PROG.HEX"}));

TEST(CommandLineWords, KeepALinuxPathsCaseAndUpperCaseTheOthers) {
    RunState state;
    parseCommandLine(testing::commandWords("fw/App.ihx other"), state);
    EXPECT_EQ(state.commandWords[0], "fw/App.ihx");
    EXPECT_EQ(state.commandWords[1], "OTHER");
}

TEST(CommandLineWords, KeepsTheFirstTwoWordsWithSwitchesEmptied) {
    RunState state;
    parseCommandLine(testing::commandWords("  prog -lpt1 third"), state);
    EXPECT_EQ(state.commandWords[0], "PROG");
    EXPECT_EQ(state.commandWords[1], "");
}

}  // namespace
}  // namespace pelorin
