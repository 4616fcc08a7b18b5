#include "control/production_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/help_text.h"
#include "control/long_options.h"
#include "errors/refusal.h"
#include "fakes/joined_lines.h"

namespace pelorin {
namespace {

using Words = std::vector<std::string>;

struct TakenCase {
    const char* name;
    Words arguments;
    RunOptions options;
};

RunOptions production(bool repeat, std::optional<SerialNumberPlace> place,
                      const std::string& serialFile, const std::string& log) {
    RunOptions options;
    options.repeat = repeat;
    options.serialNumber = place;
    options.serialFileName = serialFile;
    options.logFileName = log;
    return options;
}

RunOptions onLine(const std::string& connection, const std::string& name) {
    RunOptions options;
    options.lineConnection = connection;
    options.lineName = name;
    return options;
}

class ProductionOptions : public ::testing::TestWithParam<TakenCase> {};

TEST_P(ProductionOptions, AreTakenIntoTheRunOptions) {
    EXPECT_EQ(takeLongOptions(GetParam().arguments).options, GetParam().options);
}

constexpr auto binary = SerialFormat::binary;
constexpr auto ascii = SerialFormat::ascii;

INSTANTIATE_TEST_SUITE_P(
    Arguments, ProductionOptions,
    ::testing::Values(
        TakenCase{"Repeat", {"--repeat", "prog"}, production(true, {}, "Pelorin.ser", "")},
        TakenCase{"BinaryByDefault",
                  {"--serial-number=1ff0,4"},
                  production(false, SerialNumberPlace{0x1FF0, 4, binary}, "Pelorin.ser", "")},
        TakenCase{"Ascii",
                  {"--serial-number=0,8,ascii"},
                  production(false, SerialNumberPlace{0, 8, ascii}, "Pelorin.ser", "")},
        TakenCase{"HighestAddress",
                  {"--serial-number=FFFF,1,bin"},
                  production(false, SerialNumberPlace{0xFFFF, 1, binary}, "Pelorin.ser", "")},
        TakenCase{"EverythingAtOnce",
                  {"--repeat", "--serial-number=100,2", "--serial-file=/srv/line/next.ser",
                   "--log=/srv/line/chips.csv"},
                  production(true, SerialNumberPlace{0x100, 2, binary}, "/srv/line/next.ser",
                             "/srv/line/chips.csv")},
        TakenCase{"Line",
                  {"--line=postgresql://station@plant-db/line"},
                  onLine("postgresql://station@plant-db/line", "default")},
        TakenCase{"LineNameBeforeTheLine",
                  {"--line-name=north", "--line=host=/run/postgresql dbname=x", "prog"},
                  onLine("host=/run/postgresql dbname=x", "north")}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    Words arguments;
    std::string firstLine;
};

class RefusedProductionOptions : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedProductionOptions, NameTheProblemThenTheUsageLine) {
    try {
        takeLongOptions(GetParam().arguments);
        FAIL() << "not refused";
    } catch (const Refusal& refusal) {
        ASSERT_GE(refusal.lines().size(), 2u);
        EXPECT_EQ(refusal.lines()[0], GetParam().firstLine);
        EXPECT_EQ(testing::joinedLines(refusal.lines(), 1), usageLine());
    }
}

const std::string formLine = ": ADR,LEN[,FORMAT], etwa 1FF0,4 oder 1FF0,8,ascii";
const std::string onlyWhenProgramming =
    "--repeat, --serial-number und --log gelten nur beim Programmieren, nicht mit --read oder "
    "--verify";
const std::string lineOnlyWhenProgramming =
    "--line gilt nur beim Programmieren, nicht mit --read oder --verify";

INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedProductionOptions,
    ::testing::Values(
        RefusedCase{"RepeatWithAValue", {"--repeat=3"}, "--repeat nimmt keinen Wert"},
        RefusedCase{"SerialNumberWithoutValue",
                    {"--serial-number"},
                    "--serial-number braucht Adresse und L\x84nge (--serial-number=ADR,LEN)"},
        RefusedCase{"NoLength", {"--serial-number=1FF0"}, "--serial-number=1FF0" + formLine},
        RefusedCase{
            "AddressNotHex", {"--serial-number=1FG0,4"}, "--serial-number=1FG0,4" + formLine},
        RefusedCase{
            "AddressTooLong", {"--serial-number=10000,4"}, "--serial-number=10000,4" + formLine},
        RefusedCase{"EmptyAddress", {"--serial-number=,4"}, "--serial-number=,4" + formLine},
        RefusedCase{"LengthNotANumber", {"--serial-number=0,x"}, "--serial-number=0,x" + formLine},
        RefusedCase{
            "LengthZero", {"--serial-number=0,0"}, "--serial-number=0,0: LEN ist 1 bis 8 Bytes"},
        RefusedCase{"LengthNine",
                    {"--serial-number=0,9,ascii"},
                    "--serial-number=0,9,ascii: LEN ist 1 bis 8 Bytes"},
        RefusedCase{"UnknownFormat",
                    {"--serial-number=0,4,bcd"},
                    "--serial-number=0,4,bcd: FORMAT ist bin oder ascii"},
        RefusedCase{"EmptyFormat",
                    {"--serial-number=0,4,"},
                    "--serial-number=0,4,: FORMAT ist bin oder ascii"},
        RefusedCase{"LogWithoutName", {"--log="}, "--log braucht einen Dateinamen (--log=DATEI)"},
        RefusedCase{"SerialNumberWhileReading",
                    {"--read=a.hex", "--serial-number=0,4"},
                    onlyWhenProgramming},
        RefusedCase{
            "SerialNumberWhileVerifying", {"--serial-number=0,4", "--verify"}, onlyWhenProgramming},
        RefusedCase{"RepeatWhileVerifying", {"--verify", "--repeat"}, onlyWhenProgramming},
        RefusedCase{"LogWhileReading", {"--read=a.hex", "--log=l.csv"}, onlyWhenProgramming},
        RefusedCase{"SerialFileAlone",
                    {"--serial-file=n.ser"},
                    "--serial-file gilt nur mit --serial-number"},
        RefusedCase{"LineWithoutConnection",
                    {"--line="},
                    "--line braucht eine Verbindung (--line=CONNINFO)"},
        RefusedCase{"LineNameWithoutName",
                    {"--line=x", "--line-name"},
                    "--line-name braucht einen Namen (--line-name=NAME)"},
        RefusedCase{"LineNameAlone", {"--line-name=north"}, "--line-name gilt nur mit --line"},
        RefusedCase{"LineWhileVerifying", {"--verify", "--line=dbname=x"}, lineOnlyWhenProgramming},
        RefusedCase{
            "LineWhileReading", {"--line=dbname=x", "--read=a.hex"}, lineOnlyWhenProgramming},
        // The counter is the database's.
        RefusedCase{"LineWithACounterFile",
                    {"--line=dbname=x", "--serial-number=0,4", "--serial-file=n.ser"},
                    "--line und --serial-file schlie\xE1"
                    "en einander aus"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelorin
