// Runs a programmer firmware (the ArduinoISP sketch, pelorin's own) on an emulated ATmega328P at
// 16 MHz, as on an Arduino Uno, with a model of an AT89S52, AT89S51 or AT89S8252 on its SPI pins
// and pin 10, and its serial port as a pseudo-terminal. For the tests that take a real firmware
// through its protocol.
//
//   arduino_isp_host --firmware=ArduinoISP.ino.hex --tty-link=PATH [--part=at89s52]
//                    [--crystal=HZ] [--memory=FILE] [--seconds=300]
//                    [--boot-loader=optiboot_atmega328.hex]
//
// --tty-link names a symbolic link made to the pseudo-terminal once the firmware runs; --crystal
// the part's crystal, which sets its shortest SCK phase (12 MHz without it); --memory an Intel
// HEX file of the part's memory and lock bits, read at the start when it exists and written
// when the host ends. --boot-loader puts a boot loader in the Uno's boot section and resets the
// board whenever the terminal is opened (board_reset.h); --firmware, the application already in
// the flash, may then be left out. SIGTERM, SIGINT or SIGHUP end it, so does the end of its
// parent, and at the latest the given number of seconds. At the end it prints how the firmware
// left the target's lines ("lines let go" when every one is an input without pull-up).
#include <pthread.h>
#include <signal.h>
#include <sim_avr.h>
#include <sim_hex.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "board_reset.h"
#include "end_to_end/host_options.h"
#include "links/sim/flash_memory_file.h"
#include "links/sim/simulated_device.h"
#include "part_on_spi.h"

extern "C" {
#include <uart_pty.h>
}

// simavr 1.6 frees neither the core nor its IRQs when it terminates; under LeakSanitizer (the
// sanitizer build of the tests) that is the library's, not the host's: it is not reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libsimavr.so\n";
}

namespace {

using namespace pelorin;

constexpr std::uint32_t unoClockHz = 16'000'000;
// How often the emulation looks at the wall clock, in instructions: often enough that it never
// runs more than a few microseconds ahead of it.
constexpr int instructionsPerClockCheck = 256;

volatile std::sig_atomic_t stopSignal = 0;
std::chrono::nanoseconds mostBehind{0};
std::chrono::nanoseconds slept{0};

void noteStop(int signalNumber) {
    stopSignal = signalNumber;
}

void stopOnSignals() {
    struct sigaction action {};
    action.sa_handler = noteStop;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
    // No host outlives the test that started it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == 1) stopSignal = SIGTERM;
}

testing::HostOptions optionsOf(int argc, char** argv) {
    auto options = testing::hostOptionsOf(argc, argv, {{"part", "at89s52"}, {"seconds", "300"}});
    if (!(options.contains("firmware") || options.contains("boot-loader")) ||
        !options.contains("tty-link"))
        throw std::runtime_error("--firmware or --boot-loader, and --tty-link, are needed");
    return options;
}

std::unique_ptr<FlashTargetDevice> partOf(const testing::HostOptions& options) {
    const auto part = simulatedPartNamed(options.at("part"));
    if (!part) throw std::runtime_error("no such part: " + options.at("part"));
    KeptFlash kept{erasedFlash()};
    if (options.contains("memory") && std::filesystem::exists(options.at("memory"))) {
        std::ostringstream text;
        text << std::ifstream(options.at("memory"), std::ios::binary).rdbuf();
        kept = keptFlashFromHex(text.str());
    }
    DeviceSettings settings{.part = *part};
    if (options.contains("crystal"))
        settings.crystalHz = static_cast<std::uint32_t>(std::stoul(options.at("crystal")));
    return makeSimulatedPart(settings, kept.memory, kept.lockBits);
}

// uart_pty_connect() also links /tmp/simavr-uart0 to the pseudo-terminal, one name for every
// host that runs; it is removed while it still names this one's.
void forgetCommonLink(const std::filesystem::path& terminal) {
    const std::filesystem::path common = "/tmp/simavr-uart0";
    std::error_code error;
    if (std::filesystem::read_symlink(common, error) == terminal)
        std::filesystem::remove(common, error);
}

// The firmware from its Intel HEX file (sim_elf.h's firmware record changes its layout with the
// options simavr was built with; the HEX file holds the sketch's code and data as the boot
// loader would write them). The chunks are freed here: simavr 1.6's read_ihex_file() loses
// their list, and its free_ihex_chunks() keeps it and reads past its end.
avr_t* unoRunning(const std::optional<std::string>& firmwareFile) {
    ihex_chunk_p chunks = nullptr;
    const int chunkCount = firmwareFile ? read_ihex_chunks(firmwareFile->c_str(), &chunks) : 0;
    if (firmwareFile && chunkCount <= 0) throw std::runtime_error("cannot read " + *firmwareFile);
    avr_t* avr = avr_make_mcu_by_name("atmega328p");
    if (avr != nullptr) {
        avr_init(avr);
        avr->frequency = unoClockHz;
        for (int chunk = 0; chunk < chunkCount; ++chunk)
            avr_loadcode(avr, chunks[chunk].data, chunks[chunk].size, chunks[chunk].baseaddr);
    }
    for (int chunk = 0; chunk < chunkCount; ++chunk) std::free(chunks[chunk].data);
    std::free(chunks);
    if (avr == nullptr) throw std::runtime_error("simavr has no atmega328p");
    return avr;
}

std::optional<std::string> optionNamed(const std::map<std::string, std::string>& options,
                                       const std::string& name) {
    if (!options.contains(name)) return std::nullopt;
    return options.at(name);
}

// Keeps the emulated clock on the wall clock, so that the part's erase and write times last
// as long for the host on the other end of the pseudo-terminal as on a real board. A machine
// too slow for real time runs the emulation as fast as it can; how far it fell behind at most is
// printed at the end.
void runInRealTime(avr_t* avr, std::chrono::seconds limit, testing::BoardReset* reset) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const avr_cycle_count_t startCycle = avr->cycle;
    while (stopSignal == 0 && Clock::now() - start < limit) {
        for (int instruction = 0; instruction < instructionsPerClockCheck; ++instruction) {
            const int state = avr_run(avr);
            if (state == cpu_Done || state == cpu_Crashed) return;
        }
        if (reset) reset->resetIfOpened();
        const auto emulated =
            std::chrono::nanoseconds((avr->cycle - startCycle) * 1'000'000'000ULL / avr->frequency);
        const auto ahead = emulated - (Clock::now() - start);
        if (ahead > std::chrono::microseconds(100)) {
            std::this_thread::sleep_for(ahead);
            slept += ahead;
        }
        mostBehind = std::max(mostBehind, -ahead);
    }
}

// In place of uart_pty_stop(), whose thread sees the signal meant to end it only while it waits
// in select() and otherwise runs on, so that its join can wait for good: select() is a
// cancellation point.
void stopTerminal(uart_pty_t& pty) {
    pthread_cancel(pty.thread);
    pthread_join(pty.thread, nullptr);
    close(pty.pty.s);
}

// Port B's pins 10 to 13 (PB2 to PB5): driven (DDRB) or pulled up (PORTB) at the end.
std::string linesAtEnd(const avr_t* avr) {
    constexpr int ddrbAddress = 0x24;
    constexpr int portbAddress = 0x25;
    constexpr std::uint8_t targetPins = 0x3C;
    const int driven = avr->data[ddrbAddress] & targetPins;
    const int pulled = avr->data[portbAddress] & targetPins;
    if (driven == 0 && pulled == 0) return "lines let go";
    return "lines held: DDRB " + std::to_string(driven) + ", PORTB " + std::to_string(pulled);
}

void writeMemory(const std::string& file, const FlashTargetDevice& part) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << flashToHex(part.memory(), part.lockBits());
}

}  // namespace

int main(int argc, char** argv) {
    try {
        stopOnSignals();
        const auto options = optionsOf(argc, argv);
        const std::unique_ptr<FlashTargetDevice> part = partOf(options);
        avr_t* avr = unoRunning(optionNamed(options, "firmware"));
        // Uno pin 10, the sketch's RESET, is PB2.
        const pelorin::testing::PartOnSpi wiring(avr, *part, 'B', 2);
        uart_pty_t pty;
        uart_pty_init(avr, &pty);
        uart_pty_connect(&pty, '0');
        const std::filesystem::path link = options.at("tty-link");
        std::filesystem::remove(link);
        std::filesystem::create_symlink(pty.pty.slavename, link);
        forgetCommonLink(pty.pty.slavename);
        std::optional<pelorin::testing::BoardReset> reset;
        if (const auto bootLoader = optionNamed(options, "boot-loader"))
            reset.emplace(avr, *bootLoader, pty.pty.slavename);
        std::cout << "pty " << pty.pty.slavename << std::endl;

        runInRealTime(avr, std::chrono::seconds(std::stoi(options.at("seconds"))),
                      reset ? &*reset : nullptr);

        stopTerminal(pty);
        std::filesystem::remove(link);
        if (options.contains("memory")) writeMemory(options.at("memory"), *part);
        if (reset) std::cout << "board resets " << reset->resets() << std::endl;
        std::cout << "spi clock " << unoClockHz / std::max(wiring.clockDivider(), 1)
                  << " Hz, bytes " << wiring.bytesSent() << std::endl;
        std::cout << linesAtEnd(avr) << std::endl;
        std::cout << "emulation behind the wall clock by at most "
                  << std::chrono::duration_cast<std::chrono::microseconds>(mostBehind).count()
                  << " us, slept "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(slept).count()
                  << " ms in all" << std::endl;
        avr_terminate(avr);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "arduino_isp_host: " << error.what() << '\n';
        return 1;
    }
}
