#include "database/pq_connection.h"

#include <libpq-fe.h>

#include <array>
#include <memory>
#include <string_view>

#include "os/stop_signals.h"

namespace pelorin {
namespace {

using ResultHandle = std::unique_ptr<PGresult, decltype(&PQclear)>;

PqRows rowsOf(const PGresult* result) {
    PqRows rows(static_cast<std::size_t>(PQntuples(result)));
    for (int row = 0; row < PQntuples(result); ++row)
        for (int field = 0; field < PQnfields(result); ++field)
            rows[static_cast<std::size_t>(row)].push_back(
                PQgetisnull(result, row, field)
                    ? std::nullopt
                    : std::optional<std::string>(PQgetvalue(result, row, field)));
    return rows;
}

}  // namespace

std::string pqReason(const std::string& message) {
    std::string_view line = std::string_view(message).substr(0, message.find('\n'));
    if (const std::size_t failed = line.rfind(" failed: "); failed != std::string_view::npos)
        line.remove_prefix(failed + 9);
    for (const std::string_view severity : {"FATAL:  ", "ERROR:  "})
        if (line.starts_with(severity)) line.remove_prefix(severity.size());
    return std::string(line);
}

// The defaults come before the connection string, which may change them; the encoding after
// it, because every text the program sends and reads is UTF-8.
PqConnection::PqConnection(const std::string& connection) {
    const std::array<const char*, 5> keywords{"connect_timeout", "application_name", "dbname",
                                              "client_encoding", nullptr};
    const std::array<const char*, 5> values{"10", "pelorin", connection.c_str(), "UTF8", nullptr};
    connection_ = PQconnectdbParams(keywords.data(), values.data(), 1);
    if (connection_ == nullptr) throw PqFailure(PqFailure::Kind::lost, "out of memory");
    if (PQstatus(connection_) != CONNECTION_OK) {
        const std::string reason = pqReason(PQerrorMessage(connection_));
        PQfinish(connection_);
        throw PqFailure(PqFailure::Kind::lost, reason);
    }
}

PqConnection::~PqConnection() {
    if (connection_) PQfinish(connection_);
}

PqRows PqConnection::execute(const std::string& statement,
                             const std::vector<std::optional<std::string>>& parameters) {
    if (connection_ == nullptr) throw PqFailure(PqFailure::Kind::lost, "connection given up");
    std::vector<const char*> values;
    for (const std::optional<std::string>& parameter : parameters)
        values.push_back(parameter ? parameter->c_str() : nullptr);
    if (!PQsendQueryParams(connection_, statement.c_str(), static_cast<int>(values.size()), nullptr,
                           values.data(), nullptr, nullptr, 0))
        fail(PqFailure::Kind::lost, pqReason(PQerrorMessage(connection_)));
    awaitAnswer();
    // The last result is the statement's; an error among them is what happened.
    std::optional<PqRows> rows;
    std::string error;
    while (const ResultHandle result{PQgetResult(connection_), PQclear}) {
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
            rows = rowsOf(result.get());
        else if (error.empty())
            error = pqReason(PQresultErrorMessage(result.get()));
    }
    if (PQstatus(connection_) != CONNECTION_OK)
        fail(PqFailure::Kind::lost, error.empty() ? pqReason(PQerrorMessage(connection_)) : error);
    if (!error.empty() || !rows) throw PqFailure(PqFailure::Kind::refused, error);
    return *rows;
}

// Asleep on the socket until the whole answer is in, the limit has passed or a stop comes. A
// server that stops answering, or a network that drops the packets, must not hold the station.
void PqConnection::awaitAnswer() {
    const auto deadline = std::chrono::steady_clock::now() + answerLimit_;
    while (PQisBusy(connection_)) {
        const unsigned seen = signalsSoFar();
        throwIfStopRequested();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            fail(PqFailure::Kind::late,
                 "no answer in " +
                     std::to_string(
                         std::chrono::duration_cast<std::chrono::seconds>(answerLimit_).count()) +
                     " s");
        sleepUntilInputOrSignal(PQsocket(connection_), deadline - now, seen);
        if (!PQconsumeInput(connection_))
            fail(PqFailure::Kind::lost, pqReason(PQerrorMessage(connection_)));
    }
}

void PqConnection::fail(PqFailure::Kind kind, const std::string& message) {
    PQfinish(connection_);
    connection_ = nullptr;
    throw PqFailure(kind, message);
}

}  // namespace pelorin
