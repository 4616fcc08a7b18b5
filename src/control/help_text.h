#pragma once

#include <string>

namespace pelorin {

// The texts of --help, --version and a refused command line, German in code page 437, each
// line ending in "\n".

// "Aufruf: pelorin [--read=DATEI | --verify] ..."
std::string usageLine();

// The usage, the operations, the port switches and the file name, every PELORIN_* setting in
// one line, the exit statuses and where the manual is. portBackendNames lists the backends of
// PELORIN_PORT, the default marked.
std::string helpText(const std::string& portBackendNames);

// "pelorin VERSION"
std::string versionText();

}  // namespace pelorin
