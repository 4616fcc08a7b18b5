#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "end_to_end/private_mount.h"
#include "end_to_end/program_run.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing::Environment;
using testing::RunDirectory;

const std::string logHeader = "time,serial,part,signature,file,crc32,result,seconds\r\n";

// Every file of the run directory with its bytes (a FIFO's or a directory's as ""), so that a
// run that was refused can be shown to have opened nothing for writing.
std::map<std::string, std::string> filesIn(const RunDirectory& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory.path())) {
        const std::string name = fs::relative(entry.path(), directory.path()).string();
        files[name] = entry.is_regular_file() ? directory.read(name) : "";
    }
    return files;
}

// A run refused before anything opens: status 1, nothing on the screen, no file made or
// changed, the lines on standard error.
void expectRefusedBeforeAnythingOpens(const RunDirectory& directory,
                                      const std::vector<std::string>& arguments,
                                      const Environment& settings, const std::string& errors) {
    const auto before = filesIn(directory);
    const auto run = testing::runPiped(directory, arguments, "jjnn", settings);
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, errors);
    EXPECT_EQ(filesIn(directory), before);
}

struct CollisionCase {
    const char* name;
    std::vector<std::string> arguments;
    Environment settings;
    std::string first;  // as the refusal names them
    std::string second;
    std::function<void(const RunDirectory&)> prepare = {};
};

void PrintTo(const CollisionCase& param, std::ostream* out) {
    *out << param.name;
}

class CollidingFiles : public ::testing::TestWithParam<CollisionCase> {};

// Two outputs naming one file hung for ever on the run's own lock (the trace and the log, the
// log and the memory file), or the trace left a VCD header in a new counter; the log was
// appended to the HEX file, the parameter file or the counter, and --read replaced the
// parameter file. Each pair is refused by name before anything opens.
TEST_P(CollidingFiles, AreRefusedByNameBeforeAnythingOpens) {
    RunDirectory directory;
    if (GetParam().prepare) GetParam().prepare(directory);
    expectRefusedBeforeAnythingOpens(directory, GetParam().arguments, GetParam().settings,
                                     "pelorin: " + GetParam().first +
                                         " und\npelorin: " + GetParam().second +
                                         " sind dieselbe Datei.\npelorin: Jeder Datei des "
                                         "Laufs einen eigenen Namen geben.\n");
}

const std::vector<std::string> numbered{"--serial-number=1FF8,2", "--serial-file=n.ser"};

std::vector<std::string> with(std::vector<std::string> words, const std::string& last) {
    words.push_back(last);
    return words;
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, CollidingFiles,
    ::testing::Values(CollisionCase{"TraceAndLog",
                                    {"--log=x.csv", "blinker"},
                                    {{"PELORIN_TRACE", "x.csv"}},
                                    "--log=x.csv",
                                    "PELORIN_TRACE=x.csv"},
                      CollisionCase{"TraceAndANewCounter",
                                    with(numbered, "blinker"),
                                    {{"PELORIN_TRACE", "n.ser"}},
                                    "--serial-file=n.ser",
                                    "PELORIN_TRACE=n.ser"},
                      CollisionCase{"LogAndMemoryFile",
                                    {"--log=flash.hex", "blinker"},
                                    {{"PELORIN_SIM_FLASH", "flash.hex"}},
                                    "--log=flash.hex",
                                    "PELORIN_SIM_FLASH=flash.hex"},
                      CollisionCase{"LogAndHexFile",
                                    {"--log=blinker.hex", "blinker"},
                                    {},
                                    "--log=blinker.hex",
                                    "die HEX-Datei BLINKER.hex"},
                      CollisionCase{"LogAndHexFileInAnotherCase",
                                    {"--log=BLINKER.HEX", "blinker"},
                                    {},
                                    "--log=BLINKER.HEX",
                                    "die HEX-Datei BLINKER.hex"},
                      CollisionCase{"LogAndParameterFile",
                                    {"--log=Pelorin.par", "blinker"},
                                    {},
                                    "--log=Pelorin.par",
                                    "Pelorin.par"},
                      CollisionCase{"LogAndCounter",
                                    with(with(numbered, "--log=n.ser"), "blinker"),
                                    {},
                                    "--log=n.ser",
                                    "--serial-file=n.ser"},
                      CollisionCase{"LogThroughALinkToTheHexFile",
                                    {"--log=link.csv", "blinker"},
                                    {},
                                    "--log=link.csv",
                                    "die HEX-Datei BLINKER.hex",
                                    [](const RunDirectory& directory) {
                                        fs::create_symlink("blinker.hex",
                                                           directory.path() / "link.csv");
                                    }},
                      CollisionCase{"LogThroughALinkToTheNewCounter",
                                    with(with(numbered, "--log=link.csv"), "blinker"),
                                    {},
                                    "--log=link.csv",
                                    "--serial-file=n.ser",
                                    [](const RunDirectory& directory) {
                                        fs::create_symlink("n.ser", directory.path() / "link.csv");
                                    }},
                      CollisionCase{"CounterAsAHardLinkOfTheHexFile",
                                    with(numbered, "blinker"),
                                    {},
                                    "--serial-file=n.ser",
                                    "die HEX-Datei BLINKER.hex",
                                    [](const RunDirectory& directory) {
                                        fs::create_hard_link(directory.path() / "blinker.hex",
                                                             directory.path() / "n.ser");
                                    }},
                      CollisionCase{"ReadAndParameterFile",
                                    {"--read=./sub/../Pelorin.par"},
                                    {},
                                    "--read=./sub/../Pelorin.par",
                                    "Pelorin.par",
                                    [](const RunDirectory& directory) {
                                        fs::create_directory(directory.path() / "sub");
                                    }},
                      CollisionCase{"ReadAndTrace",
                                    {"--read=t.vcd"},
                                    {{"PELORIN_TRACE", "t.vcd"}},
                                    "--read=t.vcd",
                                    "PELORIN_TRACE=t.vcd"},
                      CollisionCase{"ReadAndMemoryFile",
                                    {"--read=flash.hex"},
                                    {{"PELORIN_SIM_FLASH", "flash.hex"}},
                                    "--read=flash.hex",
                                    "PELORIN_SIM_FLASH=flash.hex"}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnusableCase {
    const char* name;
    std::vector<std::string> arguments;
    std::function<void(const RunDirectory&)> prepare;
    std::string errors;
    bool readOnlyDirectory = false;  // "ro" in the run directory
};

void PrintTo(const UnusableCase& param, std::ostream* out) {
    *out << param.name;
}

class UnusableOutput : public ::testing::TestWithParam<UnusableCase> {};

// A log that could never be written was found only after the first chip was erased,
// programmed and numbered: the number was on a chip and in no log. A --read name too long for
// its temporary file was refused only after the whole memory was read. Each is refused before a
// number is taken and before the device is touched.
TEST_P(UnusableOutput, IsRefusedBeforeANumberIsTakenOrTheDeviceTouched) {
    RunDirectory directory;
    GetParam().prepare(directory);
    std::optional<testing::PrivateMount> mount;
    if (GetParam().readOnlyDirectory) {
        // Root is not held back by permissions: the directory is mounted read-only instead.
        fs::create_directory(directory.path() / "ro");
        if (geteuid() == 0)
            mount.emplace(directory.path() / "ro", testing::PrivateMount::Kind::readOnly);
        else
            ::chmod((directory.path() / "ro").c_str(), 0555);
        if (mount && !mount->mounted()) GTEST_SKIP() << mount->failure();
    }
    expectRefusedBeforeAnythingOpens(directory, GetParam().arguments,
                                     {{"PELORIN_SIM_FLASH", "flash.hex"}}, GetParam().errors);
    EXPECT_FALSE(directory.holds("n.ser")) << "no number taken";
    EXPECT_FALSE(directory.holds("flash.hex")) << "the device untouched";
}

void nothingToPrepare(const RunDirectory&) {}

const std::vector<std::string> production{"--repeat", "--serial-number=1FF8,2",
                                          "--serial-file=n.ser"};

INSTANTIATE_TEST_SUITE_P(
    Outputs, UnusableOutput,
    ::testing::Values(
        UnusableCase{"LogIsAFifo", with(with(production, "--log=chips.csv"), "blinker"),
                     [](const RunDirectory& directory) {
                         ::mkfifo((directory.path() / "chips.csv").c_str(), 0600);
                     },
                     "pelorin: --log=chips.csv ist eine FIFO (benannte Pipe), keine Datei.\n"
                     "pelorin: F\u00FCr die Ausgabe eine Datei nennen.\n"},
        UnusableCase{"LogIsDevFull", with(with(production, "--log=/dev/full"), "blinker"),
                     nothingToPrepare,
                     "pelorin: --log=/dev/full ist ein Ger\u00E4t, keine Datei.\n"
                     "pelorin: F\u00FCr die Ausgabe eine Datei nennen.\n"},
        UnusableCase{"LogInAReadOnlyDirectory",
                     with(with(production, "--log=ro/chips.csv"), "blinker"), nothingToPrepare,
                     "pelorin: --log=ro/chips.csv: Verzeichnis nicht beschreibbar.\n"
                     "pelorin: Ein Verzeichnis nennen, in das der Lauf schreiben darf.\n",
                     true},
        UnusableCase{"CounterInAReadOnlyDirectory",
                     {"--serial-number=1FF8,2", "--serial-file=ro/n.ser", "blinker"},
                     nothingToPrepare,
                     "pelorin: --serial-file=ro/n.ser: Verzeichnis nicht beschreibbar.\n"
                     "pelorin: Ein Verzeichnis nennen, in das der Lauf schreiben darf.\n",
                     true},
        UnusableCase{"LogInAMissingDirectory",
                     with(with(production, "--log=gone/chips.csv"), "blinker"), nothingToPrepare,
                     "pelorin: --log=gone/chips.csv: Pfad nicht gefunden.\n"
                     "pelorin: Ein Verzeichnis nennen, das es gibt.\n"},
        UnusableCase{
            "LogThatIsNoLog", with(with(production, "--log=notes.csv"), "blinker"),
            [](const RunDirectory& directory) { directory.write("notes.csv", "a,b,c\r\n"); },
            "pelorin: --log=notes.csv ist kein Protokoll von pelorin und bleibt, wie "
            "sie ist.\n"
            "pelorin: Eine neue Datei oder eine von derselben Art nennen.\n"},
        UnusableCase{"ReadNameOf255Bytes",
                     {"--read=" + std::string(255, 'r')},
                     nothingToPrepare,
                     "pelorin: --read=rrrrrrrrr...rrrrrrrrrrrrrrr: Name zu lang "
                     "(h\u00F6chstens 239 Bytes).\n"
                     "pelorin: Einen k\u00FCrzeren Namen w\u00E4hlen.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A log that holds what pelorin writes is appended to, as before.
TEST(RunFilesEndToEnd, AnExistingLogAndAnEmptyOneAreTaken) {
    for (const std::string& log : {logHeader, std::string()}) {
        RunDirectory directory;
        directory.write("chips.csv", log);
        const auto run = testing::runPiped(directory, {"--log=chips.csv", "blinker"}, "jn",
                                           {{"PELORIN_SIM_FLASH", "flash.hex"}});
        EXPECT_EQ(run.status, 0) << run.output << run.errors;
        EXPECT_TRUE(directory.read("chips.csv").starts_with(logHeader));
    }
}

}  // namespace
}  // namespace pelorin
