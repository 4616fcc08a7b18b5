#pragma once

#include <string>

#include "errors/refusal.h"

namespace pelorin {

// The texts of --help, --version and a refused command line, German in code page 437, each
// line ending in "\n".

// "Aufruf: pelorin [--read=DATEI | --verify] ...", and the production line's options below.
std::string usageLine();

// A command line refused: what is wrong, then the lines of the usage.
Refusal usageRefusal(const std::string& problem);

// What the program does over which links, the usage, the operations, the port switches and the
// file name, every PELORIN_* setting in one line, the exit statuses and where the manual is.
// portBackendNames lists the backends of PELORIN_PORT, the default marked; linkKinds says what
// they drive, for the first sentence.
std::string helpText(const std::string& portBackendNames, const std::string& linkKinds);

// "pelorin VERSION"
std::string versionText();

}  // namespace pelorin
