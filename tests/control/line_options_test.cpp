/*
 * Covers --line and --line-name, which name a database connection and a line in it, both when they
 * are accepted and when they are refused. takeLongOptions either returns options, compared here
 * with a RunOptions built by onLine, or throws a Refusal whose two lines hold the problem and the
 * usage text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/help_text.h"
#include "control/long_options.h"
#include "errors/refusal.h"

namespace pelorin {
namespace {

using Words = std::vector<std::string>;

RunOptions onLine(const std::string& connection, const std::string& name = "default") {
    RunOptions options;
    options.lineConnection = connection;
    options.lineName = name;
    return options;
}

// The value begins after the first "=", so "host=/run/postgresql dbname=x" arrives whole, with its
// further "=" signs and its space. The first check also fixes the name as "default" when
// --line-name is absent.
TEST(LineOptions, NameTheDatabaseAndTheLineInEitherOrder) {
    EXPECT_EQ(takeLongOptions(Words{"--line=postgresql://station@plant-db/line"}).options,
              onLine("postgresql://station@plant-db/line"));
    EXPECT_EQ(
        takeLongOptions(Words{"--line-name=north", "--line=host=/run/postgresql dbname=x", "prog"})
            .options,
        onLine("host=/run/postgresql dbname=x", "north"));
}

struct RefusedCase {
    const char* name;
    Words arguments;
    std::string firstLine;
};

class RefusedLineOptions : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedLineOptions, NameTheProblemThenTheUsageLine) {
    try {
        takeLongOptions(GetParam().arguments);
        // FAIL() records the failure and returns from the test; it does not throw a Refusal, so
        // the handler below cannot hide it.
        FAIL() << "not refused";
    } catch (const Refusal& refusal) {
        ASSERT_EQ(refusal.lines().size(), 2u);
        EXPECT_EQ(refusal.lines()[0], GetParam().firstLine);
        EXPECT_EQ(refusal.lines()[1] + "\n", usageLine());
    }
}

// Some rows carry a second option so that only the intended rule can answer: --line-name without a
// value comes with --line=x, which rules out the refusal for a missing --line.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedLineOptions,
    ::testing::Values(
        RefusedCase{"LineWithoutConnection",
                    {"--line="},
                    "--line braucht eine Verbindung (--line=CONNINFO)"},
        RefusedCase{"LineNameWithoutName",
                    {"--line=x", "--line-name"},
                    "--line-name braucht einen Namen (--line-name=NAME)"},
        RefusedCase{"LineNameAlone", {"--line-name=north"}, "--line-name gilt nur mit --line"},
        RefusedCase{"LineWhileVerifying",
                    {"--verify", "--line=dbname=x"},
                    "--line gilt nur beim Programmieren, nicht mit --read oder --verify"},
        RefusedCase{"LineWhileReading",
                    {"--line=dbname=x", "--read=a.hex"},
                    "--line gilt nur beim Programmieren, nicht mit --read oder --verify"},
        // The counter is the database's.
        RefusedCase{"LineWithACounterFile",
                    {"--line=dbname=x", "--serial-number=0,4", "--serial-file=n.ser"},
                    "--line und --serial-file schlie\xE1"
                    "en einander aus"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelorin
