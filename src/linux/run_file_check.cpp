#include "linux/run_file_check.h"

#include <optional>
#include <vector>

#include "errors/numbered_error.h"
#include "files/dos_file_system.h"
#include "files/run_files.h"
#include "linux/port_backends.h"
#include "util/cp437.h"

namespace pelorin {
namespace {

const std::string parameterFileName = "Pelorin.par";

// The file of a DOS name or Linux path where the run opens it; nothing for a name that can name
// no file, which its opening reports.
template <typename Where>
void addNamed(std::vector<RunFile>& files, RunFile file, const std::string& name, Where where) {
    if (name.empty()) return;
    try {
        file.path = where(name);
    } catch (const NumberedError&) {
        return;
    }
    files.push_back(std::move(file));
}

// A setting names a Linux path as it is, from the working directory. Its file opens before the
// screen and checks itself as it opens: it is only compared with the others.
void addSetting(std::vector<RunFile>& files, const char* setting, const std::string& path) {
    if (path.empty()) return;
    files.push_back({.shown = std::string(setting) + "=" + cp437WithStandIn(path), .path = path});
}

}  // namespace

void refuseUnusableFiles(const CommandFiles& command, const Settings& settings,
                         const EnvironmentLookup& lookup) {
    const DosFileSystem dos;
    const auto input = [&dos](const std::string& name) { return dos.inputPath(name); };
    const auto output = [&dos](const std::string& name) { return dos.outputPath(name); };
    std::vector<RunFile> files;
    addNamed(files,
             {.shown = "--read=" + screenName(command.readFile), .output = true, .replaced = true},
             command.readFile, output);
    addNamed(files,
             {.shown = "--log=" + screenName(command.logFile),
              .output = true,
              .shared = true,
              .begins = command.logHeader,
              .otherwise = "kein Protokoll von pelorin"},
             command.logFile, input);
    addNamed(files,
             {.shown = "--serial-file=" + screenName(command.counterFile),
              .output = true,
              .replaced = true,
              .shared = true},
             command.counterFile, input);
    const BackendFiles backend = backendFiles(settings, lookup);
    addSetting(files, "PELORIN_TRACE", backend.traceFile);
    addSetting(files, "PELORIN_SIM_FLASH", backend.memoryFile);
    addNamed(files, {.shown = parameterFileName}, parameterFileName, input);
    addNamed(files, {.shown = "die HEX-Datei " + screenName(command.hexFile)}, command.hexFile,
             input);
    refuseUnusableRunFiles(files);
}

}  // namespace pelorin
