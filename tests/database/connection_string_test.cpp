#include "database/connection_string.h"

#include <gtest/gtest.h>

#include <string>

#include "database/pq_connection.h"
#include "errors/refusal.h"

namespace pelorin {
namespace {

struct ConnectionCase {
    const char* name;
    std::string connection;
    bool taken;
};

class LineConnections : public ::testing::TestWithParam<ConnectionCase> {};

// A password is found wherever libpq would take it from: a keyword, a quoted value, a URI.
TEST_P(LineConnections, AreTakenUnlessTheyHoldAPassword) {
    if (GetParam().taken) {
        EXPECT_NO_THROW(checkLineConnection(GetParam().connection));
        return;
    }
    try {
        checkLineConnection(GetParam().connection);
        FAIL() << "not refused";
    } catch (const Refusal& refusal) {
        ASSERT_EQ(refusal.lines().size(), 4u);
        EXPECT_EQ(refusal.lines()[0],
                  "--line: kein Passwort auf der Kommandozeile (jeder sieht es mit ps)");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Connections, LineConnections,
    ::testing::Values(
        ConnectionCase{"KeywordsWithoutPassword", "host=/run/postgresql dbname=line", true},
        ConnectionCase{"UriWithoutPassword", "postgresql://station@plant-db/line", true},
        ConnectionCase{"AService", "service=line", true},
        ConnectionCase{"AnEmptyPassword", "dbname=line password=''", true},
        ConnectionCase{"PasswordKeyword", "dbname=line password=secret", false},
        ConnectionCase{"QuotedPassword", "dbname=line password = 'a b'", false},
        ConnectionCase{"PasswordInTheUri", "postgresql://station:secret@plant-db/line", false},
        ConnectionCase{"PasswordAsUriParameter", "postgresql:///line?password=secret", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineConnections, OneLibpqCannotReadIsRefusedWithItsReason) {
    try {
        checkLineConnection("host=/run/postgresql dbname");
        FAIL() << "not refused";
    } catch (const Refusal& refusal) {
        EXPECT_EQ(refusal.lines()[0],
                  "--line: missing \"=\" after \"dbname\" in connection info string");
    }
}

TEST(PqReason, IsTheFirstLineFromTheReasonOn) {
    EXPECT_EQ(pqReason("connection to server on socket \"/run/x/.s.PGSQL.5432\" failed: FATAL:  "
                       "role \"a\" does not exist\n"),
              "role \"a\" does not exist");
    EXPECT_EQ(pqReason("ERROR:  permission denied for table pelorin_chips\n"),
              "permission denied for table pelorin_chips");
    EXPECT_EQ(pqReason("server closed the connection unexpectedly\n\tThis probably means"),
              "server closed the connection unexpectedly");
}

}  // namespace
}  // namespace pelorin
