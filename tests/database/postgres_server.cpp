#include "database/postgres_server.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace pelorin::testing {
namespace {

namespace fs = std::filesystem;

// Debian keeps the server's programs out of PATH, one folder per major version (15, 16); the
// newest serves.
fs::path serverPrograms() {
    fs::path newest;
    int newestVersion = 0;
    std::error_code error;
    for (const fs::directory_entry& folder : fs::directory_iterator("/usr/lib/postgresql", error)) {
        const int version = std::atoi(folder.path().filename().c_str());
        if (fs::exists(folder.path() / "bin/initdb") && version > newestVersion) {
            newest = folder.path() / "bin";
            newestVersion = version;
        }
    }
    return newest;
}

// nobody when the test runs as root, else the test's own user.
std::optional<passwd> serverUser() {
    if (geteuid() != 0) return std::nullopt;
    const passwd* user = getpwnam("nobody");
    if (user == nullptr) return std::nullopt;
    return *user;
}

int counter() {
    static int next = 0;
    return next++;
}

using Rows = std::vector<std::vector<std::string>>;

std::optional<Rows> runQuery(const std::string& connection, const std::string& statements,
                             std::string& error) {
    const std::unique_ptr<PGconn, decltype(&PQfinish)> superuser(PQconnectdb(connection.c_str()),
                                                                 PQfinish);
    if (PQstatus(superuser.get()) != CONNECTION_OK) {
        error = PQerrorMessage(superuser.get());
        return std::nullopt;
    }
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexec(superuser.get(), statements.c_str()), PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        error = PQresultErrorMessage(result.get());
        return std::nullopt;
    }
    Rows rows(static_cast<std::size_t>(PQntuples(result.get())));
    for (int row = 0; row < PQntuples(result.get()); ++row)
        for (int field = 0; field < PQnfields(result.get()); ++field)
            rows[static_cast<std::size_t>(row)].push_back(PQgetvalue(result.get(), row, field));
    return rows;
}

}  // namespace

PostgresServer::PostgresServer()
    : directory_(fs::temp_directory_path() /
                 ("pelorin-pg-" + std::to_string(getpid()) + "-" + std::to_string(counter()))),
      programs_(serverPrograms()) {
    if (programs_.empty()) {
        missing_ = "no PostgreSQL server (Debian: postgresql): /usr/lib/postgresql/*/bin/initdb";
        return;
    }
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    if (const std::optional<passwd> user = serverUser())
        if (chown(directory_.c_str(), user->pw_uid, user->pw_gid) != 0)
            missing_ = "the server's directory can't be given to nobody";
    if (missing_.empty() &&
        !runAsServerUser({"initdb", "-D", (directory_ / "data").string(), "-U", "postgres",
                          "--auth=trust", "-E", "UTF8", "--locale=C", "--no-sync"}))
        missing_ = "initdb failed: see " + (directory_ / "setup.log").string();
    if (!missing_.empty()) return;
    std::ofstream(directory_ / "data/pg_hba.conf")
        << "local all station scram-sha-256\nlocal all all trust\n";
    if (!start())
        missing_ = "the server did not start: see " + (directory_ / "server.log").string();
}

PostgresServer::~PostgresServer() {
    if (running_)
        runAsServerUser(
            {"pg_ctl", "-D", (directory_ / "data").string(), "-m", "immediate", "-w", "stop"});
    std::error_code error;
    fs::remove_all(directory_, error);
}

bool PostgresServer::start() {
    const std::string options =
        "-k " + directory_.string() + " -c listen_addresses='' -c fsync=off -c max_connections=20";
    running_ = runAsServerUser({"pg_ctl", "-D", (directory_ / "data").string(), "-o", options, "-l",
                                (directory_ / "server.log").string(), "-w", "-t", "30", "start"});
    return running_;
}

bool PostgresServer::stop() {
    running_ = !runAsServerUser(
        {"pg_ctl", "-D", (directory_ / "data").string(), "-m", "fast", "-w", "stop"});
    return !running_;
}

std::string PostgresServer::connection(const std::string& role) const {
    return "host=" + directory_.string() + " dbname=postgres user=" + role;
}

std::vector<std::vector<std::string>> PostgresServer::query(const std::string& statements) const {
    std::string error;
    const std::optional<Rows> rows = runQuery(connection(), statements, error);
    if (!rows) ADD_FAILURE() << statements << ": " << error;
    return rows.value_or(Rows{});
}

std::optional<std::vector<std::vector<std::string>>> PostgresServer::tryQuery(
    const std::string& statements) const {
    std::string error;
    return runQuery(connection(), statements, error);
}

void PostgresServer::addStation() const {
    query(
        "CREATE ROLE station LOGIN PASSWORD 'station-secret'; GRANT CREATE ON SCHEMA public "
        "TO station");
}

fs::path PostgresServer::passwordFile(const std::string& password) const {
    const fs::path file = directory_ / ("pgpass-" + std::to_string(counter()));
    std::ofstream(file) << "*:*:*:station:" << password << "\n";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    return file;
}

// The programs' output goes to the server's log; a child that becomes the server user drops
// root's groups first.
bool PostgresServer::runAsServerUser(const std::vector<std::string>& arguments) const {
    const std::optional<passwd> user = serverUser();
    const std::string program = (programs_ / arguments.front()).string();
    const std::string log = (directory_ / "setup.log").string();
    const pid_t child = fork();
    if (child == 0) {
        if (user &&
            (setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0))
            _exit(126);
        const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(output, 1);
        dup2(output, 2);
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, 0);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace pelorin::testing
