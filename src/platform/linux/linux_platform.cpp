#include "platform/linux/linux_platform.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <optional>

#include "errors/exit_status.h"
#include "errors/refusal.h"
#include "platform/linux/dos_file_system.h"
#include "platform/linux/input_keyboard.h"
#include "platform/linux/real_time_clock.h"
#include "platform/linux/shell_command_interpreter.h"
#include "platform/linux/stop_signals.h"
#include "platform/linux/terminal_session.h"
#include "platform/port_backends.h"
#include "platform/settings.h"

namespace pelorin {
namespace {

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// The command tail as DOS hands it over: the arguments joined by single spaces.
std::string commandTail(int argc, char** argv) {
    std::string tail;
    for (int index = 1; index < argc; ++index) {
        if (index > 1) tail += ' ';
        tail += argv[index];
    }
    return tail;
}

std::unique_ptr<KeyDecoder> decoderFor(const TerminalSession& session) {
    if (session.inputIsTerminal()) return std::make_unique<TerminalKeyDecoder>();
    return std::make_unique<PipedKeyDecoder>();
}

// The program catches every error that ends a run; what escapes it all the same ends the
// program with the terminal given back first.
int runProgram(Program program, Platform& platform, TerminalSession& session) {
    try {
        return program(platform);
    } catch (const std::exception& error) {
        session.close();
        std::cerr << "pelorin: " << error.what() << std::endl;
    } catch (...) {
        session.close();
        std::cerr << "pelorin: unexpected failure" << std::endl;
    }
    return exit_status::errorReport;
}

// What the port's backend keeps beyond the run is written last; a run that could not keep it
// did not end well, whatever the screen said.
int releasePort(ParallelPort& port, int status) {
    try {
        port.release();
    } catch (const std::exception& error) {
        std::cerr << "pelorin: " << error.what() << std::endl;
        if (status == exit_status::success) return exit_status::errorReport;
    }
    return status;
}

}  // namespace

int runOnLinux(int argc, char** argv, Program program) {
    Settings settings;
    std::unique_ptr<ParallelPort> port;
    try {
        settings = readSettings(environmentValue);
        port = makeParallelPort(settings);
    } catch (const Refusal& refusal) {
        for (const std::string& line : refusal.lines()) std::cerr << "pelorin: " << line << '\n';
        std::cerr.flush();
        return exit_status::errorReport;
    }
    installStopSignals();
    RealTimeClock clock;
    DosFileSystem files;
    TerminalSession session(STDIN_FILENO, STDOUT_FILENO);
    InputKeyboard keyboard(STDIN_FILENO, decoderFor(session),
                           session.inputIsTerminal() && session.outputIsTerminal(),
                           [&session] { session.serviceSignals(); });
    ShellCommandInterpreter shell(session, settings.terminalCommand);
    Platform platform{*port, clock, session, keyboard, files, shell, commandTail(argc, argv)};
    const int status = runProgram(program, platform, session);
    session.close();
    return releasePort(*port, status);
}

}  // namespace pelorin
