/*
 * Opens the production database under a station name made of the host name and the chosen
 * programmer; a build without libpq refuses instead.
 */
#include "linux/production_line.h"

#include "errors/refusal.h"
#ifdef PELORIN_HAVE_LIBPQ
#include <unistd.h>

#include <array>

#include "database/postgres_line.h"
#include "linux/port_backends.h"
#include "util/cp437.h"
#endif

namespace pelorin {

#ifdef PELORIN_HAVE_LIBPQ
namespace {

std::string hostName() {
    std::array<char, 256> name{};
    // One byte less than the array is offered, so the zeroed last byte still ends a name that was
    // cut without a terminator.
    if (::gethostname(name.data(), name.size() - 1) != 0) return "?";
    return cp437FromUtf8(name.data());
}

}  // namespace

std::unique_ptr<ProductionRecord> openProductionLine(const LineAddress& address,
                                                     const Settings& settings,
                                                     const EnvironmentLookup& lookup) {
    // The station name is built first, so an unknown PELORIN_PORT raises its Refusal before the
    // database is opened.
    return openPostgresLine(address, hostName() + ":" + programmerName(settings, lookup));
}
#else
// The database's client library was not there when the program was built.
std::unique_ptr<ProductionRecord> openProductionLine(const LineAddress&, const Settings&,
                                                     const EnvironmentLookup&) {
    throw Refusal({"--line: dieses pelorin ist ohne libpq gebaut (keine Datenbank)",
                   "mit libpq-dev (Debian) neu bauen oder ohne --line die Dateien nehmen"});
}
#endif

}  // namespace pelorin
