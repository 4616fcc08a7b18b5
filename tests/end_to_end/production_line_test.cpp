#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "database/postgres_server.h"
#include "end_to_end/production_runs.h"
#include "end_to_end/program_run.h"
#include "fakes/crlf_lines.h"
#include "os/file_descriptor.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::answersForChips;
using testing::deviceSettings;
using testing::Environment;
using testing::fieldsOf;
using testing::reapWithin;
using testing::RunDirectory;
using testing::runPiped;
using testing::serialInMemory;
using testing::startInBackground;
using testing::withFile;

std::vector<std::string> lineSeries(const std::string& connection) {
    return withFile({"--repeat", "--serial-number=1FF8,8,ascii", "--line=" + connection});
}

std::string hostName() {
    std::array<char, 256> name{};
    gethostname(name.data(), name.size() - 1);
    return name.data();
}

// Each chip a second or more, so that the test can act while one is in hand.
Environment slowChips(const RunDirectory& directory) {
    return deviceSettings(directory, {{"PELORIN_SIM_WRITE_US", "50000"}});
}

// Waits, within the run's limit, until the line's counter stands at next: the number before it
// has been taken for the chip now in hand.
bool awaitCounter(const testing::PostgresServer& server, const std::string& next) {
    const auto limit = std::chrono::steady_clock::now() + testing::runLimit;
    while (std::chrono::steady_clock::now() < limit) {
        const auto rows = server.tryQuery("SELECT next_serial FROM pelorin_lines");
        if (rows && !rows->empty() && rows->front().front() == next) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

class ProductionLine : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server.missing().empty()) GTEST_SKIP() << server.missing();
    }

    // One chip programmed through the line, which makes its tables.
    void programOneChip(const std::string& connection) {
        RunDirectory directory;
        const auto run = runPiped(directory, withFile({"--line=" + connection}), "jn",
                                  deviceSettings(directory));
        ASSERT_EQ(run.status, 0) << run.output << run.errors;
    }

    testing::PostgresServer server;
};

TEST_F(ProductionLine, TwoStationsGiveEveryNumberOnceAndWriteWholeRows) {
    constexpr int chipsEach = 5;
    RunDirectory first;
    RunDirectory second;
    testing::programTwoSeriesAtOnce(first, second, lineSeries(server.connection()), chipsEach);

    EXPECT_EQ(server.query("SELECT next_serial FROM pelorin_lines WHERE name = 'default'"),
              (std::vector<std::vector<std::string>>{{std::to_string(2 * chipsEach + 1)}}));
    const auto rows = server.query(
        "SELECT serial, line, station, part, file, crc32 ~ '^[0-9A-F]{8}$', result, seconds > 0, "
        "time > now() - interval '5 minutes' FROM pelorin_chips ORDER BY serial");
    ASSERT_EQ(rows.size(), 2u * chipsEach);
    for (std::size_t index = 0; index < rows.size(); ++index)
        EXPECT_EQ(rows[index], (std::vector<std::string>{std::to_string(index + 1), "default",
                                                         hostName() + ":sim", "AT89S8252",
                                                         "BLINKER.hex", "t", "ok", "t", "t"}));
    EXPECT_NE(serialInMemory(first), serialInMemory(second));
}

// The chip in hand when the server goes is finished and shown with its row, which the --log
// keeps; its number, taken before it, is given to no other chip.
TEST_F(ProductionLine, AServerStoppedMidChipEndsTheSeriesAndItsNumberIsNeverGivenAgain) {
    RunDirectory station;
    const fs::path log = station.path() / "chips.csv";
    std::vector<std::string> arguments = lineSeries(server.connection());
    arguments.insert(arguments.begin(), "--log=" + log.string());
    // The closing question takes the key after the third chip's.
    const pid_t run = startInBackground(station, arguments, "jjjn", slowChips(station));
    ASSERT_TRUE(awaitCounter(server, "4"));
    ASSERT_TRUE(server.stop());
    EXPECT_EQ(reapWithin(run, std::chrono::steady_clock::now() + 20s), 2);

    const std::string output = station.read("output");
    EXPECT_NE(output.find("Baustein 3 fertig: in Ordnung (Nummer 3)"), std::string::npos) << output;
    EXPECT_NE(output.find("Zeile nicht gespeichert: Verbindung zur Datenbank verloren"),
              std::string::npos);
    EXPECT_NE(output.find("Serie beendet: ohne die Datenbank folgt kein Baustein mehr"),
              std::string::npos);
    EXPECT_EQ(output.find("Baustein 4"), std::string::npos);
    const std::vector<std::string> logLines = testing::crlfLines(testing::fileBytes(log));
    ASSERT_EQ(logLines.size(), 4u);
    EXPECT_EQ(fieldsOf(logLines[3])[1], "3");
    EXPECT_NE(output.find(logLines[3]), std::string::npos) << "the row is on the screen";

    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.query("SELECT serial FROM pelorin_chips ORDER BY serial"),
              (std::vector<std::vector<std::string>>{{"1"}, {"2"}}));
    RunDirectory next;
    const auto nextRun =
        runPiped(next, lineSeries(server.connection()), answersForChips(1), deviceSettings(next));
    EXPECT_EQ(nextRun.status, 0) << nextRun.output << nextRun.errors;
    EXPECT_EQ(serialInMemory(next), "00000004");
}

// A server that takes the statement and never answers (its process stopped) holds the
// station no longer than its limit and five seconds more.
TEST_F(ProductionLine, AServerThatStopsAnsweringEndsTheSeriesInTime) {
    RunDirectory station;
    const pid_t run = startInBackground(
        station, lineSeries(server.connection() + " options='-c statement_timeout=1000'"), "jn",
        slowChips(station));
    ASSERT_TRUE(awaitCounter(server, "2"));
    const auto backends =
        server.query("SELECT pid FROM pg_stat_activity WHERE application_name = 'pelorin'");
    ASSERT_EQ(backends.size(), 1u);
    const pid_t backend = std::stoi(backends[0][0]);
    kill(backend, SIGSTOP);
    const auto frozen = std::chrono::steady_clock::now();
    const int status = reapWithin(run, frozen + 30s);
    const auto waited = std::chrono::steady_clock::now() - frozen;
    kill(backend, SIGCONT);
    EXPECT_EQ(status, 2);
    EXPECT_LT(waited, 15s);
    const std::string output = station.read("output");
    EXPECT_NE(output.find("Zeile nicht gespeichert: die Datenbank antwortet nicht"),
              std::string::npos)
        << output;
}

// A row locked by another session holds the take until the server's statement limit.
TEST_F(ProductionLine, ANumberNotGivenWithinTheStatementLimitLeavesTheChipUntouched) {
    programOneChip(server.connection());
    const std::unique_ptr<PGconn, decltype(&PQfinish)> holder(
        PQconnectdb(server.connection().c_str()), PQfinish);
    PQclear(PQexec(holder.get(), "BEGIN; SELECT * FROM pelorin_lines FOR UPDATE"));
    RunDirectory station;
    const auto run =
        runPiped(station, lineSeries(server.connection() + " options='-c statement_timeout=1000'"),
                 answersForChips(1), deviceSettings(station));
    EXPECT_EQ(run.status, 2) << run.output << run.errors;
    EXPECT_NE(run.output.find("Baustein 1 nicht programmiert: keine Nummer"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("canceling statement due to statement timeout"), std::string::npos);
    EXPECT_EQ(serialInMemory(station), std::string(8, '\xFF'));
}

TEST_F(ProductionLine, ASchemaOfALaterVersionIsRefused) {
    programOneChip(server.connection());
    server.query("UPDATE pelorin_schema SET version = 2");
    RunDirectory station;
    const auto run = runPiped(station, lineSeries(server.connection()), answersForChips(1),
                              deviceSettings(station));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors,
              "pelorin: --line: die Tabellen haben die Version 2, dieses pelorin kennt bis 1\n"
              "pelorin: ein pelorin nehmen, das die Version 2 kennt\n");
    EXPECT_FALSE(station.holds("flash.hex")) << "the programmer was never opened";
}

// The station's password from the file PGPASSFILE names, never from the command line.
TEST_F(ProductionLine, APasswordComesFromLibpqsOwnPlaces) {
    server.addStation();
    const fs::path passwords = server.passwordFile();
    RunDirectory station;
    Environment settings = deviceSettings(station);
    settings["PGPASSFILE"] = passwords.string();
    const auto run =
        runPiped(station, lineSeries(server.connection("station")), answersForChips(1), settings);
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_EQ(server.query("SELECT station FROM pelorin_chips"),
              (std::vector<std::vector<std::string>>{{hostName() + ":sim"}}));
}

struct RefusedCase {
    const char* name;
    std::string connection;  // its FOLDER the server's socket directory
    std::string passwordFile;
    std::vector<std::string> refused;  // what standard error says
};

class RefusedLines : public ProductionLine, public ::testing::WithParamInterface<RefusedCase> {};

// Refused before the programmer opens: the simulated board never makes its memory file.
TEST_P(RefusedLines, EndTheRunBeforeAnyChipWithTheReasonAndTheRemedy) {
    server.addStation();
    const fs::path rightPassword = server.passwordFile();
    const fs::path wrongPassword = server.passwordFile("not-the-password");
    programOneChip(server.connection());
    server.query("CREATE ROLE reader LOGIN");
    std::string connection = GetParam().connection;
    connection.replace(connection.find("FOLDER"), 6, server.socketDirectory().string());
    RunDirectory station;
    Environment settings = deviceSettings(station);
    settings["PGPASSFILE"] = GetParam().passwordFile == "wrong"   ? wrongPassword.string()
                             : GetParam().passwordFile == "right" ? rightPassword.string()
                                                                  : "/nonexistent";
    const auto run = runPiped(station, lineSeries(connection), answersForChips(1), settings);
    EXPECT_EQ(run.status, 1);
    std::string expected;
    for (const std::string& line : GetParam().refused) expected += "pelorin: " + line + "\n";
    EXPECT_EQ(run.errors, expected);
    EXPECT_FALSE(station.holds("flash.hex"));
}

const std::vector<std::string> passwordWays{
    "--line: kein Passwort auf der Kommandozeile (jeder sieht es mit ps)",
    "das Passwort in ~/.pgpass oder der Datei in PGPASSFILE ablegen,",
    "einen Dienst aus ~/.pg_service.conf nennen (service=NAME) oder",
    "\u00FCber den Unix-Socket mit peer anmelden"};
const std::string checkTheServer =
    "Server, Benutzer und Rechte pr\u00FCfen (psql mit derselben Verbindung)";

INSTANTIATE_TEST_SUITE_P(
    Connections, RefusedLines,
    ::testing::Values(
        RefusedCase{"NoServer",
                    "host=FOLDER/none dbname=postgres",
                    "",
                    {"--line: keine Verbindung zur Datenbank:", "No such file or directory",
                     checkTheServer}},
        RefusedCase{"NoPasswordFound",
                    "host=FOLDER dbname=postgres user=station",
                    "",
                    {"--line: keine Verbindung zur Datenbank:", "fe_sendauth: no password supplied",
                     checkTheServer}},
        RefusedCase{"WrongPassword",
                    "host=FOLDER dbname=postgres user=station",
                    "wrong",
                    {"--line: keine Verbindung zur Datenbank:",
                     "password authentication failed for user \"station\"", checkTheServer}},
        RefusedCase{"NoRightsOnTheTables",
                    "host=FOLDER dbname=postgres user=reader",
                    "",
                    {"--line: der Benutzer hat kein Recht SELECT ON pelorin_lines",
                     "der Eigent\u00FCmer gibt es ihm: GRANT SELECT ON pelorin_lines TO reader"}},
        RefusedCase{"NoRightToMakeTheTables",
                    "host=FOLDER dbname=template1 user=reader",
                    "",
                    {"--line: die Tabellen fehlen und lassen sich nicht anlegen:",
                     "permission denied for schema public (einmal als Eigent\u00FCmer starten)"}},
        RefusedCase{"APasswordInTheConnection",
                    "host=FOLDER dbname=postgres user=station password=station-secret", "right",
                    passwordWays},
        RefusedCase{"APasswordInTheUri", "postgresql://station:secret@/postgres?host=FOLDER",
                    "right", passwordWays}),
    [](const auto& info) { return std::string(info.param.name); });

// A server that takes the connection and never answers it: connect_timeout ends the wait.
TEST(ProductionLineConnection, AServerThatNeverAnswersIsRefusedWithinTheConnectTimeout) {
    RunDirectory station;
    const fs::path socketPath = station.path() / ".s.PGSQL.5432";
    FileDescriptor listener(socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.string().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener.get(), 4), 0);
    const auto started = std::chrono::steady_clock::now();
    const auto run = runPiped(
        station, lineSeries("host=" + station.path().string() + " dbname=line connect_timeout=2"),
        answersForChips(1), deviceSettings(station));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("keine Verbindung zur Datenbank"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("timeout expired"), std::string::npos) << run.errors;
}

// The file line as before: libpq's settings in the environment touch nothing.
TEST(ProductionLineConnection, WithoutLineTheCounterFileServesAndNoDatabaseIsAsked) {
    RunDirectory station;
    Environment settings = deviceSettings(station);
    settings["PGHOST"] = "/nonexistent";
    settings["PGSERVICE"] = "nonexistent";
    const auto run = runPiped(station, withFile({"--serial-number=1FF8,8,ascii"}), "jn", settings);
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_EQ(station.read("Pelorin.ser"), "2\r\n");
    EXPECT_EQ(serialInMemory(station), "00000001");
}

}  // namespace
}  // namespace pelorin
