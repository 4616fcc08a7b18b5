#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelorin::testing {

// A PostgreSQL server of the test's own: initdb and pg_ctl from Debian's postgresql package,
// a cluster in a temporary directory, reached only through a Unix socket in that directory.
// The server refuses to run as root, so a test run as root runs it as the user nobody. Every
// local user is trusted as any role, except the role "station", which needs its password
// ("station-secret", made by addStation). Stopped and removed at the end.
class PostgresServer {
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Why there is no server ("" when there is one): the package is missing, or initdb failed.
    const std::string& missing() const { return missing_; }

    bool start();
    bool stop();  // fast: the server ends every session at once

    // host=DIRECTORY dbname=postgres user=ROLE
    std::string connection(const std::string& role = "postgres") const;
    const std::filesystem::path& socketDirectory() const { return directory_; }

    // Runs the statements as the superuser; each row's fields, "" for NULL. An error fails the
    // test and gives nothing.
    std::vector<std::vector<std::string>> query(const std::string& statements) const;
    // The same; nothing for an error, which fails nothing.
    std::optional<std::vector<std::vector<std::string>>> tryQuery(
        const std::string& statements) const;

    // The role "station" with its password "station-secret".
    void addStation() const;
    // A file for PGPASSFILE that gives the station the password.
    std::filesystem::path passwordFile(const std::string& password = "station-secret") const;

private:
    bool runAsServerUser(const std::vector<std::string>& arguments) const;

    std::filesystem::path directory_;
    std::filesystem::path programs_;  // where initdb and pg_ctl are
    std::string missing_;
    bool running_ = false;
};

}  // namespace pelorin::testing
