#include "linux/linux_platform.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "errors/exit_status.h"
#include "errors/refusal.h"
#include "files/dos_file_system.h"
#include "linux/port_backends.h"
#include "linux/settings.h"
#include "os/real_time_clock.h"
#include "os/stop_signals.h"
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

// The command tail as DOS hands it over: the words joined by single spaces.
std::string commandTail(const std::vector<std::string>& words) {
    std::string tail;
    for (const std::string& word : words) {
        if (!tail.empty()) tail += ' ';
        tail += word;
    }
    return tail;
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
        std::cerr << "pelorin: " << cp437TextUtf8(error.what()) << std::endl;
    } catch (...) {
        session.close();
        std::cerr << "pelorin: unexpected failure" << std::endl;
    }
    return exit_status::errorReport;
}

// What the port's backend keeps beyond the run is written last; a run that could not keep it
// did not end well, whatever the screen said.
int releasePort(ProgrammerPort& port, int status) {
    try {
        port.release();
    } catch (const std::exception& error) {
        std::cerr << "pelorin: " << cp437TextUtf8(error.what()) << std::endl;
        if (status == exit_status::success) return exit_status::errorReport;
    }
    return status;
}

}  // namespace

int answerOnLinux(const std::string& text) {
    std::cout << cp437TextUtf8(text) << std::flush;
    if (std::cout) return exit_status::success;
    // A full disk or a closed pipe: a script must not take the missing text for an answer.
    std::cerr << "pelorin: Standardausgabe nicht schreibbar" << std::endl;
    return exit_status::errorReport;
}

int refuseOnLinux(const Refusal& refusal) {
    for (const std::string& line : refusal.lines())
        std::cerr << "pelorin: " << cp437TextUtf8(line) << '\n';
    std::cerr.flush();
    return exit_status::errorReport;
}

int runOnLinux(const std::vector<std::string>& dosWords, const SettingsCheck& check,
               const Program& program) {
    // Before the backends open: the simulated board creates its memory file.
    installStopSignals();
    Settings settings;
    RealTimeClock clock;
    Programmer programmer;
    try {
        const EnvironmentLookup lookup = environmentValue;
        settings = readSettings(lookup);
        const PartCodes part = check(settings);
        programmer = makeProgrammer({settings, lookup, part, clock});
    } catch (const Refusal& refusal) {
        return refuseOnLinux(refusal);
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
                      commandTail(dosWords)};
    const int status = runProgram(program, platform, settings, session);
    session.close();
    return releasePort(*programmer.port, status);
}

}  // namespace pelorin
