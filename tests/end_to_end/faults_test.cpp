#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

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

// What stands under the name of the parameter file or the HEX file instead of a file.
enum class Special { deviceLink, fifo, directory, linkLoop };

void makeSpecial(const RunDirectory& directory, const std::string& name, Special special) {
    const std::filesystem::path path = directory.path() / name;
    std::filesystem::remove(path);
    switch (special) {
        case Special::deviceLink: std::filesystem::create_symlink("/dev/zero", path); break;
        case Special::fifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
        case Special::directory: std::filesystem::create_directory(path); break;
        case Special::linkLoop:
            std::filesystem::create_symlink(name + ".other", path);
            std::filesystem::create_symlink(name, path.string() + ".other");
            break;
    }
}

struct SpecialName {
    const char* label;
    const char* name;
    Special special;
    std::vector<std::string> arguments;
    std::string keys;
    std::string errorText;  // the report's first line
    std::string detail;     // the line below it
};

void PrintTo(const SpecialName& param, std::ostream* out) {
    *out << param.label;
}

class SpecialFileName : public ::testing::TestWithParam<SpecialName> {};

// A device's reading never ended, and a FIFO without writer held the opening; now what is no
// file is refused with the report, which says what it is. A parameter file is refused before
// five seconds of measuring (its count could never be stored), a HEX file when it is loaded.
TEST_P(SpecialFileName, IsRefusedAtOnceSayingWhatItIs) {
    RunDirectory directory;
    makeSpecial(directory, GetParam().name, GetParam().special);
    const auto start = std::chrono::steady_clock::now();
    const PipedRun run = runPiped(directory, GetParam().arguments, GetParam().keys);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_NE(run.output.find(reportLine(GetParam().errorText)), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(GetParam().detail), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Zeitbasis wird ermittelt"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("programmieren"), std::string::npos) << run.output;
    // Far below a wait for ever, far above a slow start on a loaded machine.
    EXPECT_LT(elapsed.count(), 20.0) << "nothing waited";
    EXPECT_EQ(std::filesystem::symlink_status(directory.path() / GetParam().name).type(),
              GetParam().special == Special::fifo        ? std::filesystem::file_type::fifo
              : GetParam().special == Special::directory ? std::filesystem::file_type::directory
                                                         : std::filesystem::file_type::symlink);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SpecialFileName,
    ::testing::Values(SpecialName{"ParameterFileLinkedToDevZero",
                                  "Pelorin.par",
                                  Special::deviceLink,
                                  {"-lpt1", "blinker"},
                                  "",
                                  "Ger\u00E4t nicht verf\u00FCgbar",
                                  "Pelorin.par ist ein Ger\u00E4t, keine Datei"},
                      SpecialName{"ParameterFileAFifo",
                                  "Pelorin.par",
                                  Special::fifo,
                                  {"-lpt1", "blinker"},
                                  "",
                                  "Pfad-/Datei-Zugriffsfehler",
                                  "Pelorin.par ist eine FIFO (benannte Pipe), keine Datei"},
                      SpecialName{"ParameterFileADirectory",
                                  "Pelorin.par",
                                  Special::directory,
                                  {"-lpt1", "blinker"},
                                  "",
                                  "Unzul\u00E4ssiger Dateiname",
                                  "Pelorin.par ist ein Verzeichnis, keine Datei"},
                      SpecialName{"ParameterFileALinkLoop",
                                  "Pelorin.par",
                                  Special::linkLoop,
                                  {"-lpt1", "blinker"},
                                  "",
                                  "Unzul\u00E4ssiger Dateiname",
                                  "Pelorin.par: symbolische Links im Kreis"},
                      SpecialName{"HexFileLinkedToDevZero",
                                  "PROG.HEX",
                                  Special::deviceLink,
                                  {"PROG.HEX"},
                                  "n",
                                  "Ger\u00E4t nicht verf\u00FCgbar",
                                  "PROG.HEX ist ein Ger\u00E4t, keine Datei"},
                      SpecialName{"HexFileAFifoWithoutWriter",
                                  "PROG.HEX",
                                  Special::fifo,
                                  {"PROG.HEX"},
                                  "n",
                                  "Pfad-/Datei-Zugriffsfehler",
                                  "PROG.HEX ist eine FIFO (benannte Pipe), keine Datei"}),
    [](const auto& info) { return std::string(info.param.label); });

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
    ::testing::Values(EndedInput{"port", false, {"blinker"}, ""},
                      EndedInput{"fileName", true, {}, ""},
                      EndedInput{"fileNameAfterTwoNames", true, {}, "toolongname1\ntoolongname2\n"},
                      EndedInput{"erase", true, {"blinker"}, ""}),
    [](const auto& info) { return std::string(info.param.question); });

}  // namespace
}  // namespace pelorin
