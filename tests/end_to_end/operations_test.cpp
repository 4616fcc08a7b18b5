#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "end_to_end/fault_checks.h"
#include "end_to_end/program_run.h"
#include "end_to_end/programmed_memory.h"
#include "fakes/file_bytes.h"
#include "image/hex_fixtures.h"
#include "image/hex_image.h"
#include "links/sim/flash_memory_file.h"

namespace pelorin {
namespace {

using testing::Environment;
using testing::RunDirectory;
using testing::runPiped;
using testing::sourceFileBytes;

// The operations of the long options, end to end on the simulated board for each part: what
// one run leaves in the device, the next run reads, compares or is refused.

struct PartCase {
    const char* name;
    Environment settings;          // chooses the part, for the program and the board
    bool reportsLockBits;          // the part can say that its lock bits hide its code
    const char* program;           // a real toolchain's file that fills much of the memory
    const char* lastRowLabel;      // of the whole memory's progress rows
    const char* lockedRunFailure;  // what a programming run without erase shows in mode 2
    const char* hiddenRunFailure;  // and in mode 3
    const char* hiddenReadLine;    // what a read shows in mode 3
    // What a verify shows in mode 3, of the example and of a file of FF, and the status of the
    // latter: the default part answers FF as an erased one does, so it can't tell.
    const char* hiddenVerifyLine;
    const char* hiddenBlankCheckLine;
    int hiddenBlankCheckStatus;
};

class Operations : public ::testing::TestWithParam<PartCase> {
protected:
    Operations() {
        directory.write("program.hex", sourceFileBytes(GetParam().program));
        directory.write("changed.hex",
                        sourceFileBytes("tests/end_to_end/fixtures/blinker-changed.hex"));
    }

    testing::PipedRun run(const std::vector<std::string>& arguments, const std::string& keys) {
        Environment settings = GetParam().settings;
        settings["PELORIN_SIM_FLASH"] = (directory.path() / "flash.hex").string();
        return runPiped(directory, arguments, keys, settings);
    }

    // Programs the file with an erase; the test cannot go on if that fails.
    void programWithErase(const std::vector<std::string>& arguments) {
        const auto programmed = run(arguments, "jn");
        ASSERT_EQ(programmed.status, 0) << programmed.output << programmed.errors;
    }

    KeptFlash device() const { return keptFlashFromHex(directory.read("flash.hex")); }

    RunDirectory directory;
};

TEST_P(Operations, ReadOfAProgrammedDeviceGivesTheFileOfWhatWasProgrammed) {
    programWithErase({"program"});
    // The name comes in UTF-8, as every command-line word does.
    const auto read = run({"--read=Sicherung-\u00E4.hex"}, "n");

    EXPECT_EQ(read.status, 0) << read.output << read.errors;
    EXPECT_NE(read.output.find("     Baustein wird nach Sicherung-\u00E4.hex gelesen ..."),
              std::string::npos)
        << read.output;
    ASSERT_TRUE(directory.holds("Sicherung-\u00E4.hex"));
    std::filesystem::rename(directory.path() / "Sicherung-\u00E4.hex",
                            directory.path() / "back.hex");
    EXPECT_EQ(read.output.find("l\u00F6schen"), std::string::npos) << "no erase question";
    const std::size_t lastRow = read.output.find(std::string("\n") + GetParam().lastRowLabel);
    ASSERT_NE(lastRow, std::string::npos) << read.output;
    EXPECT_EQ(read.output.find('\n', lastRow + 1), lastRow + 7 + 64)
        << "the last row of the memory holds 32 bytes";
    const std::optional<MemoryImage> back = testing::soundHexImage(directory.read("back.hex"));
    ASSERT_TRUE(back) << directory.read("back.hex");
    testing::TextInput programmed(directory.read("program.hex"));
    EXPECT_TRUE(testing::sameFlash(*back, readHexImage(programmed)));
    // Sixteen-byte records, erased ones left out, CR LF: the device's own memory file, byte
    // for byte.
    EXPECT_EQ(directory.read("back.hex"), directory.read("flash.hex"));
}

TEST_P(Operations, VerifyOfTheProgrammedFileFindsItEqualAndWritesNothing) {
    programWithErase({"blinker"});
    const std::string before = directory.read("flash.hex");
    const auto verified = run({"--verify", "blinker"}, "n");

    EXPECT_EQ(verified.status, 0) << verified.output << verified.errors;
    EXPECT_NE(verified.output.find("BLINKER.HEX wird verglichen ..."), std::string::npos)
        << verified.output;
    EXPECT_NE(verified.output.find("... vergleichen\n\n 0    020030\n"), std::string::npos)
        << verified.output;
    EXPECT_EQ(verified.output.find("l\u00F6schen"), std::string::npos) << "no erase question";
    EXPECT_EQ(directory.read("flash.hex"), before);
}

TEST_P(Operations, VerifyStopsAtTheOneChangedByteNamingBothBytesWithStatusTwo) {
    programWithErase({"blinker"});
    const std::string before = directory.read("flash.hex");
    const auto verified = run({"--verify", "changed"}, "n");

    EXPECT_EQ(verified.status, 2) << verified.output << verified.errors;
    EXPECT_NE(verified.output.find(" 30   75\n      ****   Unterschied bei 0031: Baustein 81, "
                                   "Datei 82   ****\n"),
              std::string::npos)
        << verified.output;
    EXPECT_EQ(directory.read("flash.hex"), before);
}

TEST_P(Operations, LockModeTwoStopsProgrammingUntilAnErase) {
    ASSERT_NO_FATAL_FAILURE(programWithErase({"--lock=2", "blinker"}));
    EXPECT_EQ(device().lockBits, (LockBits{true, false, false}));

    const auto withoutErase = run({"program"}, "nn");
    EXPECT_EQ(withoutErase.status, 2) << withoutErase.output << withoutErase.errors;
    EXPECT_NE(withoutErase.output.find(GetParam().lockedRunFailure), std::string::npos)
        << withoutErase.output;

    const auto withErase = run({"program"}, "jn");
    EXPECT_EQ(withErase.status, 0) << withErase.output << withErase.errors;
    EXPECT_EQ(device().lockBits, LockBits{});
}

TEST_P(Operations, LockModeShowsWhatWasSetAfterTheLastRow) {
    const auto locked = run({"--lock=2", "blinker"}, "jn");
    EXPECT_EQ(locked.status, 0) << locked.output << locked.errors;
    EXPECT_NE(locked.output.find("FADFFEDEFA22\n      Sperrmodus 2 gesetzt: kein Programmieren "
                                 "mehr\n"),
              std::string::npos)
        << locked.output;
}

// A read of a hidden device gives nothing that could replace a file: the one there is kept.
TEST_P(Operations, LockModeThreeThenAReadKeepsTheOldFileWithStatus2) {
    ASSERT_NO_FATAL_FAILURE(programWithErase({"blinker", "--lock=3"}));
    const std::string old = directory.read("program.hex");
    directory.write("back.hex", old);
    const auto read = run({"--read=back.hex"}, "n");

    EXPECT_EQ(read.status, 2) << read.output << read.errors;
    EXPECT_NE(read.output.find(GetParam().hiddenReadLine), std::string::npos) << read.output;
    EXPECT_EQ(directory.read("back.hex"), old);
    EXPECT_EQ(device().memory[0x0030], 0x75) << "the code is still there, only hidden";
}

// A part that reports its lock bits says that a hidden memory can't be compared, also with a
// file of FF, which its answers would match.
TEST_P(Operations, LockModeThreeThenAVerifySaysWhatTheHiddenMemoryAllows) {
    ASSERT_NO_FATAL_FAILURE(programWithErase({"blinker", "--lock=3"}));
    directory.write("blank.hex", sourceFileBytes("tests/end_to_end/fixtures/all-ff.hex"));
    const auto verify = run({"--verify", "blinker"}, "n");
    const auto blankCheck = run({"--verify", "blank"}, "n");

    EXPECT_EQ(verify.status, 2) << verify.output << verify.errors;
    EXPECT_NE(verify.output.find(GetParam().hiddenVerifyLine), std::string::npos) << verify.output;
    EXPECT_EQ(blankCheck.status, GetParam().hiddenBlankCheckStatus)
        << blankCheck.output << blankCheck.errors;
    EXPECT_NE(blankCheck.output.find(GetParam().hiddenBlankCheckLine), std::string::npos)
        << blankCheck.output;
}

// The way a device locked by this program is used again: the erase, answered J, clears mode 3
// also where it hides the signature, and the run then programs the other file.
TEST_P(Operations, LockModeThreeIsLiftedByAnEraseAndTheNextFileProgrammed) {
    ASSERT_NO_FATAL_FAILURE(programWithErase({"--lock=3", "blinker"}));
    const KeptFlash locked = device();

    const auto withoutErase = run({"program"}, "nn");
    EXPECT_EQ(withoutErase.status, 2) << withoutErase.output << withoutErase.errors;
    EXPECT_NE(withoutErase.output.find(GetParam().hiddenRunFailure), std::string::npos)
        << withoutErase.output;
    EXPECT_EQ(device(), locked) << "nothing written";

    const auto withErase = run({"program"}, "jn");
    EXPECT_EQ(withErase.status, 0) << withErase.output << withErase.errors;
    EXPECT_EQ(device().lockBits, LockBits{});
    testing::TextInput programmed(directory.read("program.hex"));
    EXPECT_EQ(device().memory, testing::erasedAndProgrammed(readHexImage(programmed)));
}

// A run that fails locks nothing: the bytes before the stuck one are written, no lock bit.
TEST_P(Operations, FailedRunLocksNothing) {
    Environment stuck = GetParam().settings;
    stuck["PELORIN_SIM_FAULT"] = "stuck=32";
    stuck["PELORIN_SIM_FLASH"] = (directory.path() / "flash.hex").string();
    const auto failed = runPiped(directory, {"--lock=3", "blinker"}, "jn", stuck);

    EXPECT_EQ(failed.status, 2) << failed.output << failed.errors;
    EXPECT_EQ(failed.output.find("Sperrmodus"), std::string::npos) << failed.output;
    EXPECT_EQ(device().lockBits, LockBits{});
}

constexpr const char* hiddenReadLine =
    "...\n\n      ****   Baustein gesperrt (Modus 3): Speicher nicht lesbar   ****\n";
constexpr const char* hiddenVerifyLine =
    "n\n\n      ****   Baustein gesperrt (Modus 3): Speicher nicht vergleichbar   ****\n";

// The AT89S52 and AT89S51 report their lock bits: a locked one is refused before a run writes
// anything, and a read says why it gives FF.
INSTANTIATE_TEST_SUITE_P(
    Parts, Operations,
    ::testing::Values(PartCase{"at89s8252",
                               {},
                               false,
                               "tests/image/fixtures/pattern.ihx",
                               " 1FE0 ",
                               "****   Programmierfehler!   ****",
                               "****   Programmierfehler!   ****",
                               "FF: Baustein leer oder nicht angeschlossen\n"
                               "      ****   Die Datei h\u00E4lt Daten und "
                               "bleibt, wie sie war   ****\n",
                               "****   Unterschied bei 0000: Baustein FF, "
                               "Datei 02   ****\n",
                               "... vergleichen\n\n 0    FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\n",
                               0},
                      PartCase{"at89s52",
                               {{"PELORIN_DEVICE", "at89s52"}},
                               true,
                               "tests/image/fixtures/pattern.ihx",
                               " 1FE0 ",
                               "****   Baustein gesperrt (Modus 2)",
                               "****   Baustein gesperrt (Modus 3): Signatur "
                               "nicht lesbar   ****",
                               hiddenReadLine,
                               hiddenVerifyLine,
                               hiddenVerifyLine,
                               2},
                      PartCase{"at89s51",
                               {{"PELORIN_DEVICE", "at89s51"}},
                               true,
                               "examples/runlight.ihx",
                               " FE0  ",
                               "****   Baustein gesperrt (Modus 2)",
                               "****   Baustein gesperrt (Modus 3): Signatur "
                               "nicht lesbar   ****",
                               hiddenReadLine,
                               hiddenVerifyLine,
                               hiddenVerifyLine,
                               2}),
    [](const auto& info) { return std::string(info.param.name); });

struct AbsentDefaultPartCase {
    const char* name;
    bool fileThere;  // a backup that holds the example
    int status;
};

class ReadOfAnAbsentDefaultPart : public ::testing::TestWithParam<AbsentDefaultPartCase> {};

// Nothing connected reads FF throughout, as an erased AT89S8252 does: the screen says both, and
// such a read never takes the place of a file that holds data.
TEST_P(ReadOfAnAbsentDefaultPart, SaysEveryByteIsFFAndKeepsAFileThatHoldsData) {
    RunDirectory directory;
    if (GetParam().fileThere) directory.write("backup.hex", directory.read("blinker.hex"));
    const auto read =
        runPiped(directory, {"--read=backup.hex"}, "n", {{"PELORIN_SIM_FAULT", "absent"}});

    EXPECT_EQ(read.status, GetParam().status) << read.output << read.errors;
    EXPECT_NE(
        read.output.find(" 1FE0 " + std::string(64, 'F') +
                         "\n      Jedes Byte ist FF: Baustein leer oder nicht angeschlossen\n"),
        std::string::npos)
        << read.output;
    const bool toldKept = read.output.find(
                              "****   Die Datei h\u00E4lt Daten und bleibt, wie sie "
                              "war   ****") != std::string::npos;
    EXPECT_EQ(toldKept, GetParam().fileThere) << read.output;
    EXPECT_EQ(directory.read("backup.hex"),
              GetParam().fileThere ? directory.read("blinker.hex") : ":00000001FF\r\n");
}

INSTANTIATE_TEST_SUITE_P(Files, ReadOfAnAbsentDefaultPart,
                         ::testing::Values(AbsentDefaultPartCase{"BackupThere", true, 2},
                                           AbsentDefaultPartCase{"NewFile", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Refused before anything opens: no screen, no parameter file written, no device touched.
TEST(OperationsEndToEnd, LockModeThePartLacksIsRefusedBeforeTheScreenOpens) {
    RunDirectory directory;
    const std::string parameters = directory.read("Pelorin.par");
    const auto run =
        runPiped(directory, {"--lock=5", "blinker"}, "jn", {{"PELORIN_SIM_FLASH", "flash.hex"}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find("pelorin: --lock=5: die Sperrmodi sind 2 bis 4\npelorin: Aufruf: "),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(directory.read("Pelorin.par"), parameters);
    EXPECT_FALSE(directory.holds("flash.hex"));
}

// A name that can never take the read (here a directory) is refused before anything opens,
// not after the whole memory has been read.
TEST(OperationsEndToEnd, ReadIntoADirectoryIsReportedBeforeTheDeviceIsRead) {
    RunDirectory directory;
    std::filesystem::create_directory(directory.path() / "back.hex");
    const auto read =
        runPiped(directory, {"--read=back.hex"}, "n", {{"PELORIN_SIM_FLASH", "flash.hex"}});
    EXPECT_EQ(read.status, 1) << read.output << read.errors;
    EXPECT_EQ(read.errors,
              "pelorin: --read=back.hex ist ein Verzeichnis, keine Datei.\n"
              "pelorin: F\u00FCr die Ausgabe eine Datei nennen.\n");
    EXPECT_EQ(read.output, "");
    EXPECT_TRUE(std::filesystem::is_directory(directory.path() / "back.hex"));
}

TEST(OperationsEndToEnd, HelpIsUtf8OnStandardOutputAndOpensNothing) {
    RunDirectory directory;
    std::filesystem::remove(directory.path() / "Pelorin.par");
    // A setting that a run would refuse: --help reads none.
    const auto run = runPiped(directory, {"-lpt1", "--help"}, "", {{"PELORIN_PORT", "none"}});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output.rfind("pelorin schreibt eine Intel-HEX-Datei \u00FCber die", 0), 0u)
        << run.output;
    EXPECT_NE(run.output.find("R\u00FCckgabewerte:\n"), std::string::npos) << run.output;
    EXPECT_FALSE(directory.holds("Pelorin.par"));
}

// The first line named only the parallel port; -h was taken for a file -H.HEX.
TEST(OperationsEndToEnd, HelpNamesEveryLinkFirstAndMinusHGivesItToo) {
    RunDirectory directory;
    const auto help = runPiped(directory, {"--help"}, "");
    const auto shortHelp = runPiped(directory, {"-h"}, "");
    EXPECT_EQ(shortHelp.status, 0) << shortHelp.errors;
    EXPECT_EQ(shortHelp.output, help.output);
    std::string firstParagraph = help.output.substr(0, help.output.find("\n\n"));
    std::replace(firstParagraph.begin(), firstParagraph.end(), '\n', ' ');
    for (const char* link :
         {"die Parallelschnittstelle (ppdev", "eine GPIO-Leiste (gpio)", "Platine (sim)"})
        EXPECT_NE(firstParagraph.find(link), std::string::npos) << link << "\n" << help.output;
}

// The list of ports ran to 83 columns once the program had five.
TEST(OperationsEndToEnd, HelpFitsEightyColumnsWithEveryLinkTheProgramHas) {
    RunDirectory directory;
    const auto help = runPiped(directory, {"--help"}, "");
    EXPECT_LE(testing::widestLine(help.output), 80u) << help.output;
}

// The file name was ignored and the run ended 0, having read into FILE what nobody asked for.
TEST(OperationsEndToEnd, ReadWithAFileNameIsRefusedBeforeAnythingOpens) {
    RunDirectory directory;
    const std::string parameters = directory.read("Pelorin.par");
    const auto run =
        runPiped(directory, {"--read=FILE", "NAME.HEX"}, "n", {{"PELORIN_SIM_FLASH", "flash.hex"}});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(
        run.errors.starts_with("pelorin: --read und eine HEX-Datei (NAME.HEX) "
                               "schlie\u00DFen einander aus\npelorin: Aufruf: "))
        << run.errors;
    EXPECT_FALSE(directory.holds("FILE"));
    EXPECT_FALSE(directory.holds("flash.hex"));
    EXPECT_EQ(directory.read("Pelorin.par"), parameters);
}

TEST(OperationsEndToEnd, VersionNamesTheProgram) {
    RunDirectory directory;
    const auto run = runPiped(directory, {"--version"}, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.output.starts_with("pelorin ")) << run.output;
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
}

// What a refusal repeats of a word stands as it was typed.
TEST(OperationsEndToEnd, ARefusedOptionIsRepeatedInUtf8) {
    RunDirectory directory;
    const struct {
        const char* word;
        const char* firstLine;
    } cases[] = {
        {"--l\u00F6schen", "pelorin: unbekannte Option --l\u00F6schen\n"},
        {"--lock=\u00E4", "pelorin: --lock=\u00E4: die Sperrmodi sind 2 bis 4\n"},
    };
    for (const auto& refused : cases) {
        const auto run = runPiped(directory, {refused.word, "blinker"}, "");
        EXPECT_EQ(run.status, 1) << refused.word;
        EXPECT_TRUE(run.errors.starts_with(refused.firstLine)) << run.errors;
    }
}

TEST(OperationsEndToEnd, AnAnswerStandardOutputCannotTakeEndsWithStatusOne) {
    RunDirectory directory;
    for (const char* option : {"--help", "--version"}) {
        const auto run = runPiped(directory, {option}, "", {}, [] {
            const int full = open("/dev/full", O_WRONLY);
            if (full < 0 || dup2(full, 1) < 0) _exit(125);
        });
        EXPECT_EQ(run.status, 1) << option;
        EXPECT_EQ(run.errors, "pelorin: Standardausgabe nicht schreibbar\n") << option;
    }
}

}  // namespace
}  // namespace pelorin
