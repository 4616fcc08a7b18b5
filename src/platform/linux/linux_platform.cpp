#include "platform/linux/linux_platform.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "control/numbered_error.h"
#include "control/program_sequence.h"
#include "platform/linux/dos_file_system.h"
#include "platform/linux/real_time_clock.h"
#include "platform/port_backends.h"

namespace pelorin {
namespace {

// Placeholder backends, replaced by the real terminal, files and shell.
class TextDumpDisplay : public Display {
public:
    void present(const ScreenState& screen) override { last_ = screen; }
    ~TextDumpDisplay() override {
        for (int row = 1; row <= screenRows; ++row) {
            std::string line;
            for (int column = 1; column <= screenColumns; ++column)
                line += static_cast<char>(last_.at(row, column).character);
            std::cout << line << '\n';
        }
    }

private:
    ScreenState last_;
};

class StreamKeyboard : public Keyboard {
public:
    std::string pollKey() override { return waitKey(); }
    std::string waitKey() override {
        const int c = std::getchar();
        if (c == EOF) throw NumberedError(62);
        return std::string(1, c == '\n' ? '\r' : static_cast<char>(c));
    }
    void discardWaiting() override {}
    bool interactive() override { return false; }
};

class SystemShell : public CommandInterpreter {
public:
    void run(const std::string& commandLine) override {
        if (std::system(commandLine.c_str()) == -1) throw NumberedError(5);
    }
};

}  // namespace

int runOnLinux(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) tail += (i > 1 ? " " : "") + std::string(argv[i]);
    const char* portName = std::getenv("PELORIN_PORT");
    auto port = makeParallelPort(portName ? portName : "");
    RealTimeClock clock;
    TextDumpDisplay display;
    StreamKeyboard keyboard;
    DosFileSystem files;
    SystemShell shell;
    Platform platform{*port, clock, display, keyboard, files, shell, tail};
    return runProgramSequence(platform);
}

}  // namespace pelorin
