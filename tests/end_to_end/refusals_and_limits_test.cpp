#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "end_to_end/child_view.h"
#include "end_to_end/program_run.h"
#include "links/sim/flash_memory_file.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing::RunDirectory;
using testing::runPiped;
using testing::TerminalRun;

// Names used up, so the run itself ends with 3 and never touches the device's memory.
const std::string namesUsedUpThenNo = "toolongname1\ntoolongname2\ntoolongname3\nn";

struct RefusedSetting {
    const char* name;
    testing::Environment settings;
    std::function<void(const RunDirectory&)> prepare;
    std::string errors;  // standard error, UTF-8
};

void PrintTo(const RefusedSetting& refused, std::ostream* out) {
    *out << refused.name;
}

void nothingToPrepare(const RunDirectory&) {}

class RefusedSettingEndToEnd : public ::testing::TestWithParam<RefusedSetting> {};

// Every setting that can't be used ends the run before the screen opens, in German, on standard
// error, the value shortened; an unknown port backend as an unknown part.
TEST_P(RefusedSettingEndToEnd, IsRefusedInGermanBeforeTheScreenOpens) {
    RunDirectory directory;
    GetParam().prepare(directory);
    const auto run = runPiped(directory, {"blinker"}, "jn", GetParam().settings);
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, GetParam().errors);
}

const std::string partsLine = "pelorin: M\u00F6gliche Werte: at89s8252, at89s52, at89s51.\n";

INSTANTIATE_TEST_SUITE_P(
    Settings, RefusedSettingEndToEnd,
    ::testing::Values(
        RefusedSetting{"UnknownPort",
                       {{"PELORIN_PORT", "foo"}},
                       nothingToPrepare,
                       "pelorin: PELORIN_PORT=foo ist unbekannt.\n"
                       "pelorin: M\u00F6gliche Werte: ppdev (Standard), "
#ifdef PELORIN_HAVE_PORT_IO
                       "direct, "
#endif
                       "gpio, arduino, "
#ifdef PELORIN_HAVE_LIBUSB
                       "usbasp, "
#endif
                       "sim.\n"},
        // Before the serial port is opened.
        RefusedSetting{"NoStandardBaudRate",
                       {{"PELORIN_PORT", "arduino"}, {"PELORIN_BAUD", "12345"}},
                       nothingToPrepare,
                       "pelorin: PELORIN_BAUD=12345 ist ung\u00FCltig.\n"
                       "pelorin: M\u00F6gliche Werte: Standard-Baudraten wie 9600, 19200, 57600, "
                       "115200 (50 bis 4000000).\n"},
        RefusedSetting{"UnknownPart",
                       {{"PELORIN_DEVICE", "foo"}},
                       nothingToPrepare,
                       "pelorin: PELORIN_DEVICE=foo ist unbekannt.\n"
                       "pelorin: M\u00F6gliche Werte: at89s8252 (Standard), at89s52, at89s51.\n"},
        RefusedSetting{"UnknownFault",
                       {{"PELORIN_SIM_FAULT", "bogus"}},
                       nothingToPrepare,
                       "pelorin: PELORIN_SIM_FAULT=bogus ist unbekannt.\n"
                       "pelorin: M\u00F6gliche Werte: absent, locked, locked=MODE (2 bis 4), "
                       "slow, stuck=ADDR (hexadezimal, 0 bis 1FFF).\n"},
        RefusedSetting{"WriteTimeNoNumber",
                       {{"PELORIN_SIM_WRITE_US", "2ms"}},
                       nothingToPrepare,
                       "pelorin: PELORIN_SIM_WRITE_US=2ms ist ung\u00FCltig.\n"
                       "pelorin: M\u00F6gliche Werte: ganze Zahlen von 0 bis 4294967295.\n"},
        // A value of 100 KB gives a line of a few dozen characters.
        RefusedSetting{"LongValueShortened",
                       {{"PELORIN_SIM_DEVICE", std::string(100'000, 'x')}},
                       nothingToPrepare,
                       "pelorin: PELORIN_SIM_DEVICE=" + std::string(30, 'x') +
                           "... ist unbekannt.\n" + partsLine},
        RefusedSetting{"MemoryFileIsADirectory",
                       {{"PELORIN_SIM_FLASH", "memory"}},
                       [](const RunDirectory& directory) {
                           fs::create_directory(directory.path() / "memory");
                       },
                       "pelorin: PELORIN_SIM_FLASH=memory: ist ein Verzeichnis, keine "
                       "Speicherdatei\n"},
        RefusedSetting{"TraceInAMissingDirectory",
                       {{"PELORIN_TRACE", "gone/trace.vcd"}},
                       nothingToPrepare,
                       "pelorin: PELORIN_TRACE=gone/trace.vcd: nicht schreibbar (Datei nicht "
                       "gefunden)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// One rule for every setting: set but empty is not set.
TEST(EmptySettingEndToEnd, IsTheDefaultForEverySetting) {
    RunDirectory directory;
    const auto run = runPiped(directory, {"blinker"}, "jn",
                              {{"PELORIN_SIM_DEVICE", ""},
                               {"PELORIN_DEVICE", ""},
                               {"PELORIN_SIM_FAULT", ""},
                               {"PELORIN_SIM_WRITE_US", ""},
                               {"PELORIN_TRACE", ""},
                               {"PELORIN_SIM_FLASH", ""}});
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_EQ(run.errors, "");
}

struct TraceInputCase {
    const char* name;
    const char* traceFile;
    testing::Environment settings;
    std::string problem;
};

void PrintTo(const TraceInputCase& traceCase, std::ostream* out) {
    *out << traceCase.name;
}

class TraceOverAnInput : public ::testing::TestWithParam<TraceInputCase> {};

// The trace was opened, and so emptied, before the run read the file it named.
TEST_P(TraceOverAnInput, IsRefusedAndTheInputStaysAsItWas) {
    RunDirectory directory;
    directory.write("flash.hex", ":0100000055AA\r\n:00000001FF\r\n");
    const std::string before = directory.read(GetParam().traceFile);
    testing::Environment settings = GetParam().settings;
    settings["PELORIN_TRACE"] = GetParam().traceFile;
    const auto run = runPiped(directory, {"blinker"}, "jn", settings);
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "pelorin: PELORIN_TRACE=" + std::string(GetParam().traceFile) + ": " +
                              GetParam().problem + "\n");
    EXPECT_EQ(directory.read(GetParam().traceFile), before);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, TraceOverAnInput,
    ::testing::Values(
        TraceInputCase{"HexFile", "blinker.hex", {}, "ist kein Trace und bleibt, wie sie ist"},
        TraceInputCase{
            "ParameterFile", "Pelorin.par", {}, "ist kein Trace und bleibt, wie sie ist"},
        TraceInputCase{"MemoryFile",
                       "flash.hex",
                       {{"PELORIN_SIM_FLASH", "flash.hex"}},
                       "gesperrt: ein anderer Lauf oder PELORIN_SIM_FLASH schreibt sie"}),
    [](const auto& info) { return std::string(info.param.name); });

// A FIFO's opening would wait for a reader before the screen opens.
TEST(TraceEndToEnd, FifoIsRefusedWithoutWaiting) {
    RunDirectory directory;
    ASSERT_EQ(::mkfifo((directory.path() / "trace.vcd").c_str(), 0600), 0);
    const auto run = runPiped(directory, {"blinker"}, "jn", {{"PELORIN_TRACE", "trace.vcd"}});
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_EQ(run.errors,
              "pelorin: PELORIN_TRACE=trace.vcd: ist eine FIFO (benannte Pipe), keine Datei\n");
}

// Links in a circle are no file either.
TEST(TraceEndToEnd, LinksInACircleAreRefused) {
    RunDirectory directory;
    fs::create_symlink("loop", directory.path() / "trace.vcd");
    fs::create_symlink("trace.vcd", directory.path() / "loop");
    const auto run = runPiped(directory, {"blinker"}, "jn", {{"PELORIN_TRACE", "trace.vcd"}});
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_EQ(run.errors,
              "pelorin: PELORIN_TRACE=trace.vcd: ist ein Kreis symbolischer Links, keine Datei\n");
}

// Two runs writing one trace would interleave it.
TEST(TraceEndToEnd, SecondRunWithTheSameTraceIsRefusedWhileTheFirstRuns) {
    RunDirectory directory;
    const testing::Environment trace{{"PELORIN_TRACE", "trace.vcd"}};
    TerminalRun first(directory, {"blinker"}, trace);
    ASSERT_TRUE(first.waitFor("(J/N)?")) << first.output;
    const auto second = runPiped(directory, {"blinker"}, "jn", trace);
    EXPECT_EQ(second.status, 1) << second.output << second.errors;
    EXPECT_NE(second.errors.find("PELORIN_TRACE=trace.vcd: gesperrt"), std::string::npos)
        << second.errors;
    first.type("n");
    ASSERT_TRUE(first.waitFor("Terminalprogramm")) << first.output;
    first.type("n");
    EXPECT_EQ(first.finish(), 0) << first.output;
    EXPECT_TRUE(directory.read("trace.vcd").starts_with("$date")) << directory.read("trace.vcd");
}

// The terminal program gets no descriptor of the program's files.
TEST(TraceEndToEnd, IsNotInheritedByTheTerminalProgram) {
    RunDirectory directory;
    const auto run = runPiped(
        directory, {"blinker"}, "nJ",
        {{"PELORIN_TRACE", "trace.vcd"}, {"PELORIN_TERMINAL", "ls -l /proc/self/fd/ > fds.txt"}});
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    ASSERT_TRUE(directory.holds("fds.txt"));
    EXPECT_EQ(directory.read("fds.txt").find("trace.vcd"), std::string::npos)
        << directory.read("fds.txt");
}

// A file size limit (ulimit -f) is a full disk to the file that reaches it: SIGXFSZ would end
// the program unseen, with the terminal left as it was and the piped screen lost.
TEST(FileSizeLimitEndToEnd, IsReportedAsAFullDiskAndTheOldFileKept) {
    RunDirectory directory;
    FlashMemory memory;
    for (std::size_t address = 0; address < memory.size(); ++address)
        memory[address] = static_cast<std::uint8_t>(address * 7);
    directory.write("flash.hex", flashToHex(memory, {}));
    directory.write("backup.hex", "old");
    const auto run =
        runPiped(directory, {"--read=backup.hex"}, "n", {{"PELORIN_SIM_FLASH", "flash.hex"}}, [] {
            const rlimit limit{8192, 8192};
            testing::require(::setrlimit(RLIMIT_FSIZE, &limit) == 0, "file size limit");
        });
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_NE(run.output.find("Diskette/Festplatte voll"), std::string::npos) << run.output;
    EXPECT_EQ(directory.read("backup.hex"), "old");
    EXPECT_EQ(flashFromHex(directory.read("flash.hex")), memory);
}

// Out of file descriptors, the parameter file can't be written: no device error.
TEST(OutOfFileDescriptorsEndToEnd, SaysSoAndKeepsTheParameterFile) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' runtime needs file descriptors of its own";
#endif
    RunDirectory directory;
    const std::string parameters = directory.read("Pelorin.par");
    const auto run = runPiped(directory, {"--read=backup.hex"}, "n", {}, [] {
        // Standard input, output and error and one more, enough to load the program and read
        // a file, not to replace one; nothing else the test binary may have open is kept.
        testing::require(::close_range(3, ~0U, 0) == 0, "other descriptors");
        const rlimit limit{4, 4};
        testing::require(::setrlimit(RLIMIT_NOFILE, &limit) == 0, "descriptor limit");
    });
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_NE(run.output.find("Zu viele Dateien"), std::string::npos) << run.output << run.errors;
    EXPECT_EQ(directory.read("Pelorin.par"), parameters);
    EXPECT_FALSE(directory.holds("backup.hex"));
}

// A parameter file that is there and can't be read is not taken for a missing one, which would
// be measured again and replaced on every run.
TEST(UnreadableParameterFileEndToEnd, IsReportedAndKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "the user nobody needs root to become";
    RunDirectory directory;
    const fs::path parameters = directory.path() / "Pelorin.par";
    ASSERT_EQ(::chown(directory.path().c_str(), testing::nobody, testing::nobody), 0);
    ASSERT_EQ(::chown(parameters.c_str(), testing::nobody, testing::nobody), 0);
    ASSERT_EQ(::chmod(parameters.c_str(), 0200), 0);
    const std::string before = directory.read("Pelorin.par");
    const auto run =
        runPiped(directory, {"--read=backup.hex"}, "n", {}, [] { testing::becomeNobody(); });
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_NE(run.output.find("Pfad-/Datei-Zugriffsfehler"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Zeitbasis"), std::string::npos) << run.output;
    EXPECT_EQ(directory.read("Pelorin.par"), before);
}

// A stop signal in the first milliseconds, before the handlers stand and after the memory file
// was created, ended the program by its default action and left the file empty. strace holds
// the run just after the creation (at the lock that follows it) while SIGTERM comes.
TEST(EarlyStopSignalEndToEnd, AfterTheMemoryFileIsCreatedEndsTheRunWithTheFileWritten) {
    RunDirectory directory;
    const auto heldAfterTheCreation = testing::underStrace(
        directory, {{"PELORIN_SIM_FLASH", "flash.hex"}}, "flock:delay_exit=1000000:when=1");
    if (!heldAfterTheCreation) GTEST_SKIP() << "strace is not installed";
    TerminalRun run(directory, {}, {}, 25, 80, *heldAfterTheCreation);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!directory.holds("flash.hex") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The program is strace's child.
    std::ifstream children("/proc/" + std::to_string(run.processId()) + "/task/" +
                           std::to_string(run.processId()) + "/children");
    pid_t program = 0;
    ASSERT_TRUE(children >> program);
    kill(program, SIGTERM);
    EXPECT_EQ(run.finish(), 128 + SIGTERM) << run.output;
    EXPECT_EQ(flashFromHex(directory.read("flash.hex")), erasedFlash());
}

// As root, with no /dev/mem: the refusal names what is missing instead of asking for root.
TEST(DirectPortEndToEnd, WithoutDevMemNamesItAsMissing) {
#ifndef PELORIN_HAVE_PORT_IO
    GTEST_SKIP() << "no port I/O on this machine";
#endif
    if (::geteuid() != 0) GTEST_SKIP() << "a /dev of its own needs root";
    RunDirectory directory;
    const auto run = runPiped(directory, {"blinker"}, "jn", {{"PELORIN_PORT", "direct"}},
                              [] { testing::ownDeviceDirectory(); });
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_NE(run.output.find("Die Ger\u00E4tedatei /dev/mem fehlt"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("als root starten"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace pelorin
