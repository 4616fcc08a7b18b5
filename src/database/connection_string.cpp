#include "database/connection_string.h"

#include <libpq-fe.h>

#include <memory>

#include "database/pq_connection.h"
#include "errors/refusal.h"
#include "util/cp437.h"

namespace pelorin {

void checkLineConnection(const std::string& connection) {
    char* error = nullptr;
    const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        PQconninfoParse(connection.c_str(), &error), PQconninfoFree);
    if (!options) {
        const std::string reason = error ? pqReason(error) : "out of memory";
        PQfreemem(error);
        throw Refusal({"--line: " + cp437FromUtf8(reason),
                       "eine Verbindung wie host=/run/postgresql dbname=line oder",
                       "postgresql://station@plant-db/line angeben"});
    }
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option)
        if (std::string(option->keyword) == "password" && option->val && *option->val)
            throw Refusal({"--line: kein Passwort auf der Kommandozeile (jeder sieht es mit ps)",
                           "das Passwort in ~/.pgpass oder der Datei in PGPASSFILE ablegen,",
                           "einen Dienst aus ~/.pg_service.conf nennen (service=NAME) oder",
                           "\x81"
                           "ber den Unix-Socket mit peer anmelden"});
}

}  // namespace pelorin
