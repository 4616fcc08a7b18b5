#pragma once

#include <string>

namespace pelorin {

// Checks --line's connection string or URI (UTF-8) before anything connects: one libpq can't
// read, or one that holds a password, which a command line shows to everyone on the machine
// (ps, the shell's history), raises a Refusal. A password comes from libpq's own sources:
// ~/.pgpass, the file PGPASSFILE names, a service file, or none with peer authentication.
void checkLineConnection(const std::string& connection);

}  // namespace pelorin
