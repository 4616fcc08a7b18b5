#include "database/line_schema.h"

#include <optional>
#include <vector>

#include "errors/refusal.h"
#include "util/cp437.h"
#include "util/whole_number.h"

namespace pelorin {
namespace {

// Version 1. A chip's number is unique within its line: the database itself stands guard
// that no number is given twice. NULL numbers (chips without one) are all distinct.
const std::vector<std::string> schemaStatements{
    "CREATE TABLE pelorin_schema (version integer NOT NULL)",
    "INSERT INTO pelorin_schema (version) VALUES (1)",
    // Every station reads the version first, before its rights are checked.
    "GRANT SELECT ON pelorin_schema TO PUBLIC",
    "CREATE TABLE pelorin_lines (name text PRIMARY KEY, next_serial bigint NOT NULL)",
    "CREATE TABLE pelorin_chips (id bigserial PRIMARY KEY, time timestamptz NOT NULL, "
    "line text NOT NULL, station text NOT NULL, serial bigint, part text, signature text, "
    "file text, crc32 text, result text NOT NULL, seconds double precision)",
    "CREATE UNIQUE INDEX pelorin_chips_serial ON pelorin_chips (line, serial)",
    "CREATE INDEX pelorin_chips_time ON pelorin_chips (time)",
};

// Any number, the same in every program that makes these tables. The lock is the session's,
// taken before the transaction begins: the transaction's start is what makes tables that
// another station made while this one waited visible to it.
constexpr const char* takeSchemaLock = "SELECT pg_advisory_lock(8051)";
constexpr const char* releaseSchemaLock = "SELECT pg_advisory_unlock(8051)";

bool schemaExists(PqConnection& database) {
    return database.execute("SELECT to_regclass('pelorin_schema') IS NOT NULL")[0][0] == "t";
}

[[noreturn]] void refuse(const std::string& problem, const std::string& remedy) {
    throw Refusal({"--line: " + problem, remedy});
}

void makeSchema(PqConnection& database) {
    try {
        database.execute(takeSchemaLock);
        database.execute("BEGIN");
        // Another station may have made them while this one waited for the lock.
        if (!schemaExists(database))
            for (const std::string& statement : schemaStatements) database.execute(statement);
        database.execute("COMMIT");
        database.execute(releaseSchemaLock);
    } catch (const PqFailure& failure) {
        if (failure.kind != PqFailure::Kind::refused) throw;
        refuse("die Tabellen fehlen und lassen sich nicht anlegen:",
               cp437FromUtf8(failure.what()) + " (einmal als Eigent\x81mer starten)");
    }
}

void checkVersion(PqConnection& database) {
    const std::optional<std::string> text =
        database.execute("SELECT max(version) FROM pelorin_schema")[0][0];
    const std::optional<int> version = text ? wholeNumber<int>(*text) : std::nullopt;
    if (!version || *version < 1)
        refuse("pelorin_schema nennt keine Version",
               "die Tabelle wieder herstellen: eine Zeile mit version = " +
                   std::to_string(lineSchemaVersion));
    if (*version > lineSchemaVersion)
        refuse("die Tabellen haben die Version " + std::to_string(*version) +
                   ", dieses pelorin kennt bis " + std::to_string(lineSchemaVersion),
               "ein pelorin nehmen, das die Version " + std::to_string(*version) + " kennt");
}

// Before any chip: a station that could take a number but not keep its row would lose it.
void checkPrivileges(PqConnection& database) {
    const PqRows missing = database.execute(
        "SELECT privilege, name FROM (VALUES ('SELECT', 'pelorin_lines'), "
        "('UPDATE', 'pelorin_lines'), ('INSERT', 'pelorin_chips')) AS needed (privilege, name) "
        "WHERE NOT has_table_privilege(name, privilege) UNION ALL SELECT 'USAGE', "
        "'SEQUENCE pelorin_chips_id_seq' WHERE NOT "
        "has_sequence_privilege('pelorin_chips_id_seq', 'USAGE')");
    if (missing.empty()) return;
    const std::string grant = *missing[0][0] + " ON " + *missing[0][1];
    refuse("der Benutzer hat kein Recht " + grant,
           "der Eigent\x81mer gibt es ihm: GRANT " + grant + " TO " +
               cp437FromUtf8(*database.execute("SELECT current_user")[0][0]));
}

void addLine(PqConnection& database, const std::string& lineName) {
    if (!database.execute("SELECT FROM pelorin_lines WHERE name = $1", {lineName}).empty()) return;
    try {
        database.execute(
            "INSERT INTO pelorin_lines (name, next_serial) VALUES ($1, 1) "
            "ON CONFLICT (name) DO NOTHING",
            {lineName});
    } catch (const PqFailure& failure) {
        if (failure.kind != PqFailure::Kind::refused) throw;
        refuse("die Linie " + cp437FromUtf8(lineName) + " fehlt: " + cp437FromUtf8(failure.what()),
               "der Eigent\x81mer legt sie an oder gibt INSERT ON pelorin_lines");
    }
}

}  // namespace

void prepareLineSchema(PqConnection& database, const std::string& lineName) {
    if (!schemaExists(database)) makeSchema(database);
    try {
        checkVersion(database);
    } catch (const PqFailure& failure) {
        if (failure.kind != PqFailure::Kind::refused) throw;
        refuse(cp437FromUtf8(failure.what()), "der Eigent\x81mer gibt SELECT ON pelorin_schema");
    }
    checkPrivileges(database);
    addLine(database, lineName);
}

}  // namespace pelorin
