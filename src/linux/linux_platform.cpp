#include "linux/linux_platform.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "errors/diagnostic_text.h"
#include "errors/exit_status.h"
#include "errors/refusal.h"
#include "files/dos_file_system.h"
#include "links/arduino/board_boot_loader_line.h"
#include "linux/backends.h"
#include "linux/port_backends.h"
#include "linux/production_line.h"
#include "linux/settings.h"
#include "os/real_time_clock.h"
#include "os/stop_signals.h"
#include "platform/stop_request.h"
#include "terminal/input_keyboard.h"
#include "terminal/shell_command_interpreter.h"
#include "terminal/terminal_session.h"
#include "util/cp437.h"

namespace pelorin {
namespace {

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::unique_ptr<KeyDecoder> decoderFor(const TerminalSession& session) {
    if (session.inputIsTerminal()) return std::make_unique<TerminalKeyDecoder>();
    return std::make_unique<PipedKeyDecoder>();
}

// The program catches every error that ends a run; what escapes it all the same ends the
// program with the terminal given back first.
int runProgram(const Program& program, Platform& platform, const Settings& settings,
               TerminalSession& session) {
    try {
        return program(platform, settings);
    } catch (const std::exception& error) {
        session.close();
        std::cerr << cp437TextUtf8(diagnosticText(error.what())) << std::flush;
    } catch (...) {
        session.close();
        std::cerr << diagnosticText("unexpected failure") << std::flush;
    }
    return exit_status::errorReport;
}

// What the port's backend keeps beyond the run is written last; a run that could not keep it
// did not end well, whatever the screen said.
int releasePort(ProgrammerPort& port, int status) {
    try {
        port.release();
    } catch (const std::exception& error) {
        std::cerr << cp437TextUtf8(diagnosticText(error.what())) << std::flush;
        if (status == exit_status::success) return exit_status::errorReport;
    }
    return status;
}

}  // namespace

int answerOnLinux(const std::string& text) {
    std::cout << cp437TextUtf8(text) << std::flush;
    if (std::cout) return exit_status::success;
    // A full disk or a closed pipe: a script must not take the missing text for an answer.
    std::cerr << diagnosticText("Standardausgabe nicht schreibbar") << std::flush;
    return exit_status::errorReport;
}

int refuseOnLinux(const Refusal& refusal) {
    for (const std::string& line : refusal.lines())
        std::cerr << cp437TextUtf8(diagnosticText(line));
    std::cerr.flush();
    return exit_status::errorReport;
}

int runOnLinux(const std::vector<std::string>& dosWords, const std::optional<LineAddress>& line,
               const SettingsCheck& check, const Program& program) {
    // Before the backends open: the simulated board creates its memory file.
    installStopSignals();
    Settings settings;
    RealTimeClock clock;
    Programmer programmer;
    std::unique_ptr<ProductionRecord> lineRecord;
    try {
        const EnvironmentLookup lookup = environmentValue;
        settings = readSettings(lookup);
        const PartCodes part = check(settings, lookup);
        // Before the programmer opens: a line that can't be used touches no chip.
        if (line) lineRecord = openProductionLine(*line, settings, lookup);
        programmer = makeProgrammer({settings, lookup, part, clock});
    } catch (const Refusal& refusal) {
        return refuseOnLinux(refusal);
    } catch (const StopRequested& stop) {  // while the database was awaited
        return exit_status::signalBase + stop.signalNumber;
    }
    DosFileSystem files;
    TerminalSession session(STDIN_FILENO, STDOUT_FILENO);
    InputKeyboard keyboard(STDIN_FILENO, decoderFor(session),
                           session.inputIsTerminal() && session.outputIsTerminal(),
                           [&session] { session.serviceSignals(); });
    ShellCommandInterpreter shell(session, settings.terminalCommand);
    Platform platform{programmer.course,
                      *programmer.port,
                      *programmer.link,
                      clock,
                      session,
                      keyboard,
                      files,
                      shell,
                      dosWords,
                      lineRecord.get()};
    const int status = runProgram(program, platform, settings, session);
    session.close();
    return releasePort(*programmer.port, status);
}

int loadBoardOnLinux(const BoardLoading& loading) {
    installStopSignals();
    try {
        ArduinoBootLoader loader(arduinoSettings(environmentValue).serialDevice);
        DosFileSystem files;
        return loading(loader, files, [](const std::string& line) {
            std::cout << cp437TextUtf8(line) << std::endl;
        });
    } catch (const Refusal& refusal) {
        return refuseOnLinux(refusal);
    } catch (const StopRequested& stop) {
        return exit_status::signalBase + stop.signalNumber;
    }
}

}  // namespace pelorin
