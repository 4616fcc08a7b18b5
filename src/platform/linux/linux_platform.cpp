#include "platform/linux/linux_platform.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>

#include "control/numbered_error.h"
#include "control/program_sequence.h"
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

class StdioFiles : public FileSystem {
    class In : public InputFile {
    public:
        explicit In(std::ifstream s) : s_(std::move(s)) {}
        std::size_t read(char* b, std::size_t n) override {
            s_.read(b, static_cast<std::streamsize>(n));
            return static_cast<std::size_t>(s_.gcount());
        }
        std::ifstream s_;
    };
    class Out : public OutputFile {
    public:
        explicit Out(std::string name) : name_(std::move(name)) {}
        void write(std::string_view b) override { data_ += b; }
        void commit() override { std::ofstream(name_, std::ios::binary) << data_; }
        std::string name_, data_;
    };

public:
    std::unique_ptr<InputFile> openForReading(const std::string& name) override {
        std::ifstream s(name, std::ios::binary);
        if (!s) throw NumberedError(53);
        return std::make_unique<In>(std::move(s));
    }
    std::unique_ptr<OutputFile> createForWriting(const std::string& name) override {
        return std::make_unique<Out>(name);
    }
    void remove(const std::string& name) override { std::remove(name.c_str()); }
};

class SystemShell : public CommandInterpreter {
public:
    void run(const std::string& commandLine) override {
        if (std::system(commandLine.c_str()) == -1) throw NumberedError(5);
    }
};

class RealTimeClock : public Clock {
public:
    float clockSeconds() override {
        std::timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::tm local{};
        localtime_r(&now.tv_sec, &local);
        return static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec +
                                  now.tv_nsec / 1e9);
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
    StdioFiles files;
    SystemShell shell;
    Platform platform{*port, clock, display, keyboard, files, shell, tail};
    return runProgramSequence(platform);
}

}  // namespace pelorin
