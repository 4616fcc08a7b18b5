#include "control/long_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "control/command_line.h"
#include "control/help_text.h"
#include "errors/refusal.h"
#include "linux/port_backends.h"

namespace pelorin {
namespace {

using Words = std::vector<std::string>;

struct OptionsCase {
    const char* name;
    Words arguments;
    Words dosWords;
    RunOptions options;
    bool help = false;
    bool version = false;
};

class LongOptions : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(LongOptions, AreTakenOutAndLeaveTheDosWordsInOrder) {
    const OptionsCase& given = GetParam();
    const CommandArguments taken = takeLongOptions(given.arguments);
    EXPECT_EQ(taken.dosWords, given.dosWords);
    EXPECT_EQ(taken.options, given.options);
    EXPECT_EQ(taken.help, given.help);
    EXPECT_EQ(taken.version, given.version);
}

const RunOptions verifying{Operation::verify, "", std::nullopt};

INSTANTIATE_TEST_SUITE_P(
    Arguments, LongOptions,
    ::testing::Values(
        OptionsCase{"Nothing", {}, {}, {}},
        OptionsCase{"DosWordsOnly", {"-lpt2", "test"}, {"-lpt2", "test"}, {}},
        OptionsCase{"SingleDashesStayDosWords", {"-", "-x", "-LPT1"}, {"-", "-x", "-LPT1"}, {}},
        OptionsCase{"VerifyBeforeTheWords",
                    {"--verify", "-lpt1", "blinker"},
                    {"-lpt1", "blinker"},
                    verifying},
        OptionsCase{"VerifyAmongTheWords",
                    {"-lpt1", "--verify", "blinker"},
                    {"-lpt1", "blinker"},
                    verifying},
        OptionsCase{"VerifyAfterTheWords", {"blinker", "--verify"}, {"blinker"}, verifying},
        OptionsCase{"ReadWithAPath",
                    {"--read=/tmp/back up.hex", "-LPT2"},
                    {"-LPT2"},
                    {Operation::read, "/tmp/back up.hex", std::nullopt}},
        OptionsCase{"ReadKeepsAnEqualsSignInTheName",
                    {"--read=a=b.hex"},
                    {},
                    {Operation::read, "a=b.hex", std::nullopt}},
        OptionsCase{"LockWithAFile", {"prog", "--lock=3"}, {"prog"}, {Operation::program, "", 3}},
        OptionsCase{
            "LaterLockModeWins", {"--lock=2", "--lock=4", "p"}, {"p"}, {Operation::program, "", 4}},
        OptionsCase{"Help", {"--help", "prog"}, {"prog"}, {}, true},
        OptionsCase{"ShortHelp", {"prog", "-h"}, {"prog"}, {}, true},
        OptionsCase{"ShortHelpAfterTheEndOfTheOptions", {"--", "-h"}, {"-h"}, {}},
        OptionsCase{"ReadWithPortSwitchesInAnyCase",
                    {"-lpt1", "--read=b.hex", "-Lpt2"},
                    {"-lpt1", "-Lpt2"},
                    {Operation::read, "b.hex", std::nullopt}},
        OptionsCase{"Version", {"--version"}, {}, {}, false, true},
        OptionsCase{"DoubleDashEndsTheOptions",
                    {"--verify", "--", "--help", "--x"},
                    {"--help", "--x"},
                    verifying},
        OptionsCase{"OnlyTheFirstDoubleDashEnds", {"--", "--", "a"}, {"--", "a"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    Words arguments;
    std::string firstLine;
};

class RefusedOptions : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedOptions, NameTheProblemThenTheUsageLine) {
    const RefusedCase& given = GetParam();
    try {
        takeLongOptions(given.arguments);
        FAIL() << "not refused";
    } catch (const Refusal& refusal) {
        ASSERT_EQ(refusal.lines().size(), 2u);
        EXPECT_EQ(refusal.lines()[0], given.firstLine);
        EXPECT_EQ(refusal.lines()[1] + "\n", usageLine());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedOptions,
    ::testing::Values(
        RefusedCase{"Unknown", {"prog", "--erase"}, "unbekannte Option --erase"},
        RefusedCase{"UnknownWithValue", {"--part=s52"}, "unbekannte Option --part"},
        RefusedCase{"UnknownPrefixOfAKnownOne", {"--ver"}, "unbekannte Option --ver"},
        RefusedCase{
            "ReadWithoutItsValue", {"--read"}, "--read braucht einen Dateinamen (--read=DATEI)"},
        RefusedCase{
            "ReadWithAnEmptyValue", {"--read="}, "--read braucht einen Dateinamen (--read=DATEI)"},
        RefusedCase{
            "LockWithoutItsValue", {"--lock", "prog"}, "--lock braucht einen Modus (--lock=MODUS)"},
        RefusedCase{"LockModeOne", {"--lock=1"}, "--lock=1: die Sperrmodi sind 2 bis 4"},
        RefusedCase{"LockModeFive", {"--lock=5"}, "--lock=5: die Sperrmodi sind 2 bis 4"},
        RefusedCase{"LockModeNotANumber", {"--lock=3x"}, "--lock=3x: die Sperrmodi sind 2 bis 4"},
        RefusedCase{"VerifyWithAValue", {"--verify=yes"}, "--verify nimmt keinen Wert"},
        RefusedCase{"HelpWithAValue", {"--help=all"}, "--help nimmt keinen Wert"},
        RefusedCase{"ReadAndVerify",
                    {"--verify", "--read=a.hex"},
                    "--read und --verify schlie\xE1"
                    "en einander aus"},
        RefusedCase{"LockWhileReading",
                    {"--read=a.hex", "--lock=2"},
                    "--lock gilt nur beim Programmieren, nicht mit --read oder --verify"},
        // The name was ignored and the run ended 0, as if it had read what was meant.
        RefusedCase{"ReadWithAFileName",
                    {"--read=FILE", "NAME.HEX"},
                    "--read und eine HEX-Datei (NAME.HEX) schlie\xE1"
                    "en einander aus"},
        RefusedCase{"ReadWithAFileNameBehindThePort",
                    {"-lpt1", "blinker", "--read=back.hex"},
                    "--read und eine HEX-Datei (blinker) schlie\xE1"
                    "en einander aus"},
        RefusedCase{
            "ReadWithALongFileNameShowsItShort",
            {"--read=back.hex", "/" + std::string(100, 'd') + "/prog.hex"},
            "--read und eine HEX-Datei (/ddddddddddddddddddddddddddd.../prog.hex) schlie\xE1"
            "en einander aus"},
        RefusedCase{"LockWhileVerifying",
                    {"--lock=2", "--verify", "p"},
                    "--lock gilt nur beim Programmieren, nicht mit --read oder --verify"}),
    [](const auto& info) { return std::string(info.param.name); });

// The words left over go through the DOS rules as a tail of their own, so a command line
// without long options means what it always meant.
TEST(LongOptions, RemainingWordsMakeTheSameTailAsBefore) {
    const CommandArguments taken = takeLongOptions(Words{"a", "--verify", "b", "-lpt1"});
    RunState state;
    parseCommandLine(taken.dosWords[0] + " " + taken.dosWords[1] + " " + taken.dosWords[2], state);
    EXPECT_EQ(state.hexFileName, "B.HEX");
    EXPECT_EQ(state.lptNumber, 0) << "the third word is still ignored";
}

// Every variable a run or a backend reads has its line in the help.
TEST(HelpText, NamesEverySettingTheProgramReads) {
    const std::vector<std::string> asked = allVariableNames();
    ASSERT_FALSE(asked.empty());
    const std::string help = helpText("ppdev (Standard), sim", "eine simulierte Platine (sim)");
    for (const std::string& name : asked)
        EXPECT_NE(help.find("  " + name + "="), std::string::npos) << name;
}

TEST(HelpText, FitsAnEightyColumnTerminalAndListsWhatItIsGiven) {
    const std::string kinds =
        "die Parallelschnittstelle (ppdev, direct), eine GPIO-Leiste (gpio), ein Arduino als "
        "ISP-Programmer (arduino) oder eine simulierte Platine (sim)";
    const std::string help = helpText("ppdev (Standard), direct, sim", kinds);
    const std::string firstParagraph = help.substr(0, help.find("\n\n"));
    std::string joined = firstParagraph;
    std::replace(joined.begin(), joined.end(), '\n', ' ');
    EXPECT_EQ(joined,
              "pelorin schreibt eine Intel-HEX-Datei \x81"
              "ber " +
                  kinds +
                  " in den Flash eines 8051-Mikrocontrollers und pr\x81"
                  "ft jedes Byte.");
    EXPECT_NE(help.find("Anschluss: ppdev (Standard), direct, sim\n"), std::string::npos);
    EXPECT_NE(help.find(usageLine()), std::string::npos);
    for (const char* text : {"--read=DATEI", "--verify", "--lock=MODUS", "--version", "-LPT1",
                             "R\x81"
                             "ckgabewerte",
                             "man pelorin"})
        EXPECT_NE(help.find(text), std::string::npos) << text;
    std::size_t lineStart = 0;
    for (std::size_t end; (end = help.find('\n', lineStart)) != std::string::npos;
         lineStart = end + 1)
        EXPECT_LE(end - lineStart, 80u) << help.substr(lineStart, end - lineStart);
    EXPECT_EQ(lineStart, help.size()) << "the last line ends too";
}

}  // namespace
}  // namespace pelorin
