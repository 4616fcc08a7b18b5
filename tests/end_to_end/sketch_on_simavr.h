#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/file_bytes.h"
#include "links/sim/device_settings.h"
#include "links/sim/flash_memory_file.h"

namespace pelorin::testing {

// Why the ArduinoISP sketch can't run on simavr here (the packages that are missing), or "" when
// it can (tests/end_to_end/simavr/CMakeLists.txt builds it and its host).
inline std::string sketchOnSimavrMissing() {
    return ARDUINO_ISP_MISSING;
}

// Why pelorin's own firmware can't run on simavr here, or "" when it can
// (firmware/arduino/CMakeLists.txt builds it).
inline std::string ownFirmwareOnSimavrMissing() {
    if (const std::string missing = sketchOnSimavrMissing(); !missing.empty()) return missing;
    return std::string(PELORIN_ARDUINO_FIRMWARE).empty() ? "no gcc-avr, avr-libc" : "";
}

// The sketch as Debian ships it (19200 baud), or rebuilt with its line for 115200; or in its
// place pelorin's own firmware (firmware/arduino/).
enum class SketchBuild { shipped, at115200, pelorinFirmware };

inline std::string firmwareFile(SketchBuild build) {
    switch (build) {
        case SketchBuild::shipped: return ARDUINO_ISP_FIRMWARE;
        case SketchBuild::at115200: return ARDUINO_ISP_FAST_FIRMWARE;
        case SketchBuild::pelorinFirmware: return PELORIN_ARDUINO_FIRMWARE;
    }
    return {};
}

// Whether the Uno has Optiboot in its boot section, so that every opening of its port resets
// it into the boot loader (end_to_end/simavr/board_reset.h), or only the application, as a
// board whose RESET a capacitor holds.
enum class BootSection { empty, optiboot };

// The real ArduinoISP sketch (or pelorin's own firmware) on an emulated Uno, a model of the part
// on its SPI pins and pin 10 (tests/end_to_end/simavr/arduino_isp_host.cpp), running on the
// crystal given (its shortest SCK phase follows from it; 12 MHz without), its serial port a
// pseudo-terminal at tty().
// The host is started in the constructor, stopped by stop() or at the end, and never outlives
// the test binary. Every wait is bounded.
class SketchOnSimavr {
public:
    // Only a guard against a sketch or host that hangs; the longest test takes seconds.
    static constexpr std::chrono::seconds hostLifetime{240};
    static constexpr std::chrono::seconds startLimit{10};
    static constexpr std::chrono::seconds stopLimit{5};

    explicit SketchOnSimavr(const std::string& part = "at89s52",
                            SketchBuild build = SketchBuild::shipped,
                            std::optional<std::uint32_t> crystalHz = std::nullopt,
                            BootSection bootSection = BootSection::empty) {
        directory_ =
            std::filesystem::temp_directory_path() /
            ("pelorin-sketch-" + std::to_string(getpid()) + "-" + std::to_string(next()++));
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        start(part, firmwareFile(build), crystalHz, bootSection);
    }
    ~SketchOnSimavr() {
        if (host_ > 0) stopHost();
        std::filesystem::remove_all(directory_);
    }
    SketchOnSimavr(const SketchOnSimavr&) = delete;
    SketchOnSimavr& operator=(const SketchOnSimavr&) = delete;

    // The link to the pseudo-terminal, there while the host runs.
    std::filesystem::path tty() const { return directory_ / "tty"; }
    bool started() const { return started_; }

    // Stops the host and returns the part's memory as it left it.
    FlashMemory stop() {
        stopHost();
        return flashFromHex(fileBytes(directory_ / "memory.hex"));
    }

    // What the host printed, for a failure's message.
    std::string log() const { return fileBytes(directory_ / "host.log"); }

private:
    static int& next() {
        static int count = 0;
        return count;
    }

    void start(const std::string& part, const std::string& firmware,
               std::optional<std::uint32_t> crystalHz, BootSection bootSection) {
        const std::string host = ARDUINO_ISP_HOST;
        std::vector<std::string> arguments{host,
                                           "--firmware=" + firmware,
                                           "--part=" + part,
                                           "--tty-link=" + tty().string(),
                                           "--memory=" + (directory_ / "memory.hex").string(),
                                           "--seconds=" + std::to_string(hostLifetime.count())};
        if (crystalHz) arguments.push_back("--crystal=" + std::to_string(*crystalHz));
        if (bootSection == BootSection::optiboot)
            arguments.push_back("--boot-loader=" + std::string(UNO_BOOT_LOADER));
        const std::string logFile = (directory_ / "host.log").string();
        host_ = fork();
        if (host_ == 0) {
            // Gone with the test binary, however that ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(log, 1);
            dup2(log, 2);
            close_range(3, ~0U, 0);
            std::vector<char*> argv;
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(host.c_str(), argv.data());
            _exit(127);
        }
        const auto limit = std::chrono::steady_clock::now() + startLimit;
        while (!std::filesystem::is_symlink(tty()) && std::chrono::steady_clock::now() < limit &&
               waitpid(host_, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        started_ = std::filesystem::is_symlink(tty());
        if (!started_) ADD_FAILURE() << "the host did not start:\n" << log();
    }

    // SIGTERM lets the host write the memory; one that doesn't end in time is killed.
    void stopHost() {
        kill(host_, SIGTERM);
        const auto limit = std::chrono::steady_clock::now() + stopLimit;
        int status = 0;
        while (waitpid(host_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > limit) {
                kill(host_, SIGKILL);
                waitpid(host_, &status, 0);
                ADD_FAILURE() << "the host did not stop:\n" << log();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ADD_FAILURE() << "the host ended with status " << status << ":\n" << log();
        host_ = -1;
    }

    std::filesystem::path directory_;
    pid_t host_ = -1;
    bool started_ = false;
};

// The sketch's serial port as a programmer sees it: raw 8N1, and every answer awaited for at
// most answerLimit.
class SketchPort {
public:
    static constexpr std::chrono::milliseconds answerLimit{2000};
    using Bytes = std::vector<std::uint8_t>;

    explicit SketchPort(const std::filesystem::path& tty)
        : descriptor_(open(tty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        termios modes{};
        if (descriptor_ < 0 || tcgetattr(descriptor_, &modes) != 0) {
            ADD_FAILURE() << "cannot open " << tty;
            return;
        }
        cfmakeraw(&modes);
        tcsetattr(descriptor_, TCSANOW, &modes);
    }
    ~SketchPort() {
        if (descriptor_ >= 0) close(descriptor_);
    }
    SketchPort(const SketchPort&) = delete;
    SketchPort& operator=(const SketchPort&) = delete;

    // Sends the command and returns the answer: answerLength bytes, or fewer when no more came
    // within the limit.
    Bytes exchange(const Bytes& command, std::size_t answerLength,
                   std::chrono::milliseconds limit = answerLimit) {
        if (write(descriptor_, command.data(), command.size()) !=
            static_cast<ssize_t>(command.size()))
            ADD_FAILURE() << "command not written";
        Bytes answer;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (answer.size() < answerLength && std::chrono::steady_clock::now() < end) {
            pollfd ready{descriptor_, POLLIN, 0};
            if (poll(&ready, 1, 10) <= 0) continue;
            std::uint8_t buffer[64];
            const ssize_t count =
                read(descriptor_, buffer, std::min(sizeof buffer, answerLength - answer.size()));
            if (count > 0) answer.insert(answer.end(), buffer, buffer + count);
        }
        return answer;
    }

    // Sync (30 20) until the sketch answers 14 10: it answers once its start-up blinking (about
    // half a second) is over, then also the syncs sent before, whose answers are drained.
    bool sync(std::chrono::seconds limit = std::chrono::seconds(5)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            const bool answered =
                exchange({0x30, 0x20}, 2, std::chrono::milliseconds(200)) == Bytes{0x14, 0x10};
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            tcflush(descriptor_, TCIFLUSH);
            if (answered) return true;
        }
        return false;
    }

private:
    int descriptor_;
};

}  // namespace pelorin::testing
