#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <ostream>

#include "end_to_end/fault_checks.h"
#include "end_to_end/private_mount.h"
#include "end_to_end/program_run.h"

namespace pelorin {
namespace {

using testing::PipedRun;
using testing::PrivateMount;
using testing::RunDirectory;
using testing::runPiped;
using testing::TerminalRun;

// The first line of the error report for an error's text.
std::string reportLine(const std::string& errorText) {
    return errorText + " in Zeile 0 von Modul PELORIN";
}

// LPT2 on the command line where the file holds LPT1, so that a rewrite would change the file.
PipedRun runThatRewritesTheParameterFile(const RunDirectory& directory) {
    return runPiped(directory, {"-lpt2", "blinker"}, "nn");
}

void expectReportAndParameterFileKept(const PipedRun& run, const RunDirectory& directory,
                                      const std::string& errorText) {
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_NE(run.output.find(reportLine(errorText)), std::string::npos) << run.output;
    EXPECT_EQ(directory.read("Pelorin.par"), testing::machineParameterFile());
}

// Without write permission for the directory; root is not held back by permissions, so for
// root the directory is mounted read-only instead.
class WriteProtection {
public:
    explicit WriteProtection(const RunDirectory& directory) : path_(directory.path()) {
        if (geteuid() == 0) {
            readOnly_.emplace(path_, PrivateMount::Kind::readOnly);
            if (!readOnly_->mounted()) failure_ = readOnly_->failure();
        } else {
            chmod(path_.c_str(), 0555);
        }
    }
    ~WriteProtection() {
        if (!readOnly_) chmod(path_.c_str(), 0755);
    }
    const std::string& failure() const { return failure_; }

private:
    std::filesystem::path path_;
    std::optional<PrivateMount> readOnly_;
    std::string failure_;
};

TEST(FileFaultsEndToEnd, UnwritableDirectoryReportsNoAccessAndKeepsTheParameterFile) {
    RunDirectory directory;
    WriteProtection protection(directory);
    if (!protection.failure().empty()) GTEST_SKIP() << protection.failure();
    const PipedRun run = runThatRewritesTheParameterFile(directory);
    expectReportAndParameterFileKept(run, directory, "Pfad-/Datei-Zugriffsfehler");
}

// Writes until the disk refuses, so that not one more block fits.
void fillDisk(const std::filesystem::path& filler) {
    const int descriptor = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(descriptor, 0);
    const std::string block(4096, 'x');
    while (write(descriptor, block.data(), block.size()) > 0) {
    }
    while (write(descriptor, block.data(), 1) > 0) {
    }
    close(descriptor);
}

TEST(FileFaultsEndToEnd, FullDiskReportsDiskFullAndKeepsTheParameterFile) {
    RunDirectory directory;
    PrivateMount disk(directory.path(), PrivateMount::Kind::smallDisk, 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.failure();
    directory.write("Pelorin.par", testing::machineParameterFile());
    std::filesystem::copy_file(std::filesystem::path(PELORIN_SOURCE_DIR) / "examples/blinker.hex",
                               directory.path() / "blinker.hex");
    fillDisk(directory.path() / "filler");
    const PipedRun run = runThatRewritesTheParameterFile(directory);
    expectReportAndParameterFileKept(run, directory, "Diskette/Festplatte voll");
}

// How the report's key wait ends: by a key, or by a stop signal.
struct ReportEnd {
    const char* name;
    int signalNumber;  // 0: a key
    int status;
};

void PrintTo(const ReportEnd& param, std::ostream* out) {
    *out << param.name;
}

class HexFileRemovedAfterTheCheck : public ::testing::TestWithParam<ReportEnd> {};

// The file passed the check before the erase question and is gone when the answer comes.
TEST_P(HexFileRemovedAfterTheCheck, ReportsItProgramsNothingAndEnds) {
    RunDirectory directory;
    directory.write("flash.hex", testing::fixtureText("pattern.ihx"));
    const auto memoryBefore = testing::soundHexImage(directory.read("flash.hex"));
    ASSERT_TRUE(memoryBefore);
    TerminalRun run(directory, {"blinker"}, {{"PELORIN_SIM_FLASH", "flash.hex"}});
    ASSERT_TRUE(run.waitFor("(J/N)?")) << run.output;
    std::filesystem::remove(directory.path() / "blinker.hex");
    run.type("j");
    ASSERT_TRUE(run.waitFor("Beliebige Taste")) << run.output;
    if (GetParam().signalNumber != 0) run.signal(GetParam().signalNumber);
    EXPECT_EQ(run.finish(GetParam().signalNumber == 0 ? "x" : ""), GetParam().status) << run.output;
    EXPECT_TRUE(run.screen.shows(reportLine("Datei nicht gefunden"))) << run.output;
    EXPECT_FALSE(run.screen.shows("programmieren"));
    EXPECT_TRUE(testing::terminalGivenBack(run));
    const auto memoryAfter = testing::soundHexImage(directory.read("flash.hex"));
    ASSERT_TRUE(memoryAfter) << directory.read("flash.hex");
    EXPECT_TRUE(testing::sameFlash(*memoryBefore, *memoryAfter)) << "the device was erased";
}

INSTANTIATE_TEST_SUITE_P(ReportEnds, HexFileRemovedAfterTheCheck,
                         ::testing::Values(ReportEnd{"key", 0, 1},
                                           ReportEnd{"sigterm", SIGTERM, 143}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that never ends, as a device or a pipe can be: reading it takes as long as the user
// lets it, and a stop signal must still end the run.
struct EndlessFile {
    const char* name;
    std::vector<std::string> arguments;
    std::string question;  // to be answered with N before the file is read, if any
};

void PrintTo(const EndlessFile& param, std::ostream* out) {
    *out << param.name;
}

class EndlessFileRead : public ::testing::TestWithParam<EndlessFile> {};

TEST_P(EndlessFileRead, SigtermEndsTheRunWith143) {
    RunDirectory directory;
    std::filesystem::remove(directory.path() / GetParam().name);
    std::filesystem::create_symlink("/dev/zero", directory.path() / GetParam().name);
    TerminalRun run(directory, GetParam().arguments);
    if (!GetParam().question.empty()) {
        ASSERT_TRUE(run.waitFor(GetParam().question)) << run.output;
        run.type("n");
    }
    ASSERT_TRUE(testing::eventually([] { return testing::programHasOpen("/dev/zero"); }))
        << run.output;
    run.signal(SIGTERM);
    EXPECT_EQ(run.finish(), 143) << run.output;
    EXPECT_TRUE(testing::terminalGivenBack(run));
}

INSTANTIATE_TEST_SUITE_P(Files, EndlessFileRead,
                         ::testing::Values(EndlessFile{"Pelorin.par", {"-lpt1", "blinker"}, ""},
                                           EndlessFile{"PROG.HEX", {"PROG.HEX"}, "(J/N)?"}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });

// A named pipe that nobody writes to holds the opening of the file until a signal breaks in;
// the stop is no missing file.
TEST(FileFaultsEndToEnd, SigtermWhileAPipeWithoutWriterIsOpenedEndsWith143) {
    RunDirectory directory;
    ASSERT_EQ(mkfifo((directory.path() / "PROG.HEX").c_str(), 0644), 0);
    TerminalRun run(directory, {"PROG.HEX"});
    ASSERT_TRUE(testing::eventually([] { return testing::programWaitsIn(SYS_openat); }))
        << run.output;
    run.signal(SIGTERM);
    EXPECT_EQ(run.finish(), 143) << run.output;
    EXPECT_FALSE(run.screen.shows("Datei nicht gefunden!!")) << run.output;
    EXPECT_TRUE(testing::terminalGivenBack(run));
}

struct EndedInput {
    const char* question;
    bool withParameterFile;
    std::vector<std::string> arguments;
    std::string keys;
};

void PrintTo(const EndedInput& param, std::ostream* out) {
    *out << param.question;
}

class InputEndedAtQuestion : public ::testing::TestWithParam<EndedInput> {};

TEST_P(InputEndedAtQuestion, ReportsInputPastEndOfFileWithStatus1) {
    RunDirectory directory;
    if (!GetParam().withParameterFile) std::filesystem::remove(directory.path() / "Pelorin.par");
    const PipedRun run = runPiped(directory, GetParam().arguments, GetParam().keys);
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_NE(run.output.find(reportLine("Eingabe nach Dateiende")), std::string::npos)
        << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Questions, InputEndedAtQuestion,
    ::testing::Values(
        EndedInput{"port", false, {"blinker"}, ""}, EndedInput{"fileName", true, {}, ""},
        EndedInput{"fileNameAfterTwoNames", true, {}, "toolongname1\ntoolongname2\n"},
        EndedInput{"erase", true, {"blinker"}, ""}, EndedInput{"closing", true, {"blinker"}, "n"},
        EndedInput{
            "closingAfterNamesUsedUp", true, {}, "toolongname1\ntoolongname2\ntoolongname3\n"}),
    [](const auto& info) { return std::string(info.param.question); });

}  // namespace
}  // namespace pelorin
