#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct pg_conn;

namespace pelorin {

// A statement or a connection that failed: the server's or libpq's message (its first line, in
// UTF-8, without "FATAL:  " and the like) and whether the connection is gone with it.
class PqFailure : public std::runtime_error {
public:
    enum class Kind {
        refused,  // the server answered with an error; the connection stays
        lost,     // the connection is gone
        late,     // no answer within the limit; the connection was given up
    };
    PqFailure(Kind kind, const std::string& message) : std::runtime_error(message), kind(kind) {}
    Kind kind;
};

// A statement's rows, each field as text; nothing for NULL.
using PqRows = std::vector<std::vector<std::optional<std::string>>>;

// One connection to a PostgreSQL server through libpq. Each statement waits for its answer
// no longer than the answer limit, asleep: a stop signal ends the wait with StopRequested.
class PqConnection {
public:
    // Connects by connection (a libpq connection string or URI in UTF-8), which may set any of
    // libpq's parameters, connect_timeout among them (10 s where it does not), and takes its
    // password only from libpq's own sources. The texts are UTF-8 both ways. Raises PqFailure
    // (lost) with libpq's reason.
    explicit PqConnection(const std::string& connection);
    ~PqConnection();
    PqConnection(const PqConnection&) = delete;
    PqConnection& operator=(const PqConnection&) = delete;

    // One statement with its parameters ($1, $2, ...; nothing for NULL), in a transaction of
    // its own unless one was begun. Raises PqFailure.
    PqRows execute(const std::string& statement,
                   const std::vector<std::optional<std::string>>& parameters = {});

    void setAnswerLimit(std::chrono::milliseconds limit) { answerLimit_ = limit; }

private:
    void awaitAnswer();
    [[noreturn]] void fail(PqFailure::Kind kind, const std::string& message);

    pg_conn* connection_ = nullptr;
    std::chrono::milliseconds answerLimit_{15'000};
};

// The first line of a libpq or server message, from the reason on: 'connection to server on
// socket "/run/x" failed: FATAL:  no such role' gives "no such role".
std::string pqReason(const std::string& message);

}  // namespace pelorin
