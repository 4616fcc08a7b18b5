#include "database/postgres_line.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "database/connection_string.h"
#include "database/line_schema.h"
#include "database/pq_connection.h"
#include "errors/refusal.h"
#include "util/cp437.h"
#include "util/hex_text.h"
#include "util/whole_number.h"

namespace pelorin {
namespace {

constexpr std::chrono::milliseconds defaultStatementLimit{10'000};
// Beyond the server's own limit, for a server or a network that can no longer say anything.
constexpr std::chrono::milliseconds answerMargin{5'000};
// next_serial is a bigint, and the largest has no number after it.
constexpr std::uint64_t largestNumber = std::numeric_limits<std::int64_t>::max() - 1;

std::optional<std::string> utf8OrNull(const std::string& cp437Text) {
    if (cp437Text.empty()) return std::nullopt;
    return cp437TextUtf8(cp437Text);
}

std::string secondsText(double seconds) {
    char text[40];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// The server's own limit where the role, the database or the connection string's options set
// one; the default where none is set.
std::chrono::milliseconds statementLimit(PqConnection& database) {
    const std::optional<std::string> setting =
        database.execute("SELECT setting FROM pg_settings WHERE name = 'statement_timeout'")[0][0];
    const std::optional<long> limit = setting ? wholeNumber<long>(*setting) : std::nullopt;
    if (limit && *limit > 0) return std::chrono::milliseconds(*limit);
    database.execute("SET statement_timeout = " + std::to_string(defaultStatementLimit.count()));
    return defaultStatementLimit;
}

std::string lostReason(const PqFailure& failure) {
    switch (failure.kind) {
        case PqFailure::Kind::lost: return "Verbindung zur Datenbank verloren";
        case PqFailure::Kind::late: return "die Datenbank antwortet nicht";
        case PqFailure::Kind::refused: break;
    }
    return "die Datenbank lehnt ab: " + cp437FromUtf8(failure.what());
}

class PostgresLine final : public ProductionRecord {
public:
    PostgresLine(std::unique_ptr<PqConnection> database, const LineAddress& address,
                 const std::string& station)
        : database_(std::move(database)),
          lineName_(cp437TextUtf8(address.name)),
          station_(cp437TextUtf8(station)) {}

    static SerialNumberTake numberTaken(std::uint64_t number, bool taken) {
        return {.number = number, .taken = taken, .digits = std::to_string(number)};
    }

    // One statement, so one transaction: the number is taken for good when it returns.
    SerialNumberTake takeNumber(std::uint64_t largest) override {
        const std::string limit = std::to_string(std::min(largest, largestNumber));
        const PqRows taken = execute(
            "UPDATE pelorin_lines SET next_serial = next_serial + 1 "
            "WHERE name = $1 AND next_serial <= $2 RETURNING next_serial - 1",
            {lineName_, limit});
        if (!taken.empty()) return numberTaken(numberIn(taken), true);
        const PqRows left =
            execute("SELECT next_serial FROM pelorin_lines WHERE name = $1", {lineName_});
        if (left.empty()) throw RecordLost("die Linie fehlt in pelorin_lines");
        return numberTaken(numberIn(left), false);
    }

    void writeRow(const ChipRecord& record) override {
        execute(
            "INSERT INTO pelorin_chips (time, line, station, serial, part, signature, file, "
            "crc32, result, seconds) VALUES (to_timestamp($1::double precision), $2, $3, $4, "
            "$5, $6, $7, $8, $9, $10)",
            {secondsText(record.started.secondsSinceEpoch), lineName_, station_,
             record.serialNumber ? std::optional(std::to_string(*record.serialNumber))
                                 : std::nullopt,
             utf8OrNull(record.part), utf8OrNull(record.signature), utf8OrNull(record.hexFileName),
             record.crc ? std::optional(hexDigits(*record.crc, 8)) : std::nullopt,
             cp437TextUtf8(record.result), secondsText(record.seconds)});
    }

private:
    PqRows execute(const std::string& statement,
                   const std::vector<std::optional<std::string>>& parameters) {
        try {
            return database_->execute(statement, parameters);
        } catch (const PqFailure& failure) {
            throw RecordLost(lostReason(failure));
        }
    }

    static std::uint64_t numberIn(const PqRows& rows) {
        const std::optional<std::uint64_t> number =
            rows[0][0] ? wholeNumber<std::uint64_t>(*rows[0][0]) : std::nullopt;
        if (!number) throw RecordLost("pelorin_lines h\x84lt keine Nummer");
        return *number;
    }

    std::unique_ptr<PqConnection> database_;
    std::string lineName_;  // UTF-8, as the database keeps it
    std::string station_;
};

[[noreturn]] void refuseUnusable(const PqFailure& failure) {
    throw Refusal({failure.kind == PqFailure::Kind::refused
                       ? "--line: die Datenbank lehnt ab:"
                       : "--line: keine Verbindung zur Datenbank:",
                   cp437FromUtf8(failure.what()),
                   "Server, Benutzer und Rechte pr\x81"
                   "fen (psql mit derselben Verbindung)"});
}

}  // namespace

std::unique_ptr<ProductionRecord> openPostgresLine(const LineAddress& address,
                                                   const std::string& station) {
    const std::string connection = cp437TextUtf8(address.connection);
    checkLineConnection(connection);
    try {
        auto database = std::make_unique<PqConnection>(connection);
        database->setAnswerLimit(statementLimit(*database) + answerMargin);
        prepareLineSchema(*database, cp437TextUtf8(address.name));
        return std::make_unique<PostgresLine>(std::move(database), address, station);
    } catch (const PqFailure& failure) {
        refuseUnusable(failure);
    }
}

}  // namespace pelorin
