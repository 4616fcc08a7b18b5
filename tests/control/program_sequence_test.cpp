#include "control/program_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/fake_platform.h"
#include "fakes/recording_link.h"
#include "isp/crystal_timing.h"

namespace pelorin {
namespace {

using testing::FakeMachine;
using testing::screenText;

// LPT1 and a count of 500000, so neither the port question nor the measurement happens.
const std::string validParameterFile =
    " 1 \r\n 500000 \r\n 71428 \r\n"
    "1.Zeile: LPTx, 2.Zeile: Z\x84hlergebnis f\x81r 5s, 3.Zeile Kontollzahl\r\n";

const std::string portLine = "     Parallelport LPT 1 (hex/dez) : 378 / 888     Zeitbasis:";
const std::string timeBaseLine = std::string(50, ' ') + "-> 500000  1";
const std::string eraseLine = "      ... vorher den Speicher komplett l\x94schen (J/N)? J";
const std::string closingQuestion =
    "      Terminalprogramm  PC <-V24-> \xE6"
    "C  starten (J/N)? ";

// One erased byte at 30h: the fake port's device, which is not there, reads FF, so the byte
// verifies.
const std::string erasedByteFile = ":01003000FFD0\r\n:00000001FF\r\n";

struct SequenceRun {
    FakeMachine machine;
    int status = -1;

    SequenceRun(const std::string& commandTail, const std::string& keys,
                const std::string& hexFile = erasedByteFile) {
        machine.commandTail = commandTail;
        machine.files.files["Pelorin.par"] = validParameterFile;
        machine.files.files["PROG.HEX"] = hexFile;
        machine.keyboard.type(keys);
    }
    std::vector<std::string> run() {
        Platform platform = machine.platform();
        status = runProgramSequence(platform);
        return screenText(machine.display.last);
    }
};

std::vector<std::string> rows(std::initializer_list<std::pair<int, std::string>> filled) {
    std::vector<std::string> screen(25);
    for (const auto& [row, text] : filled) screen[row - 1] = text;
    return screen;
}

TEST(ProgramSequence, ClosingQuestionAnsweredNoClearsNothingAndEndsWithSuccess) {
    SequenceRun run("prog", "jn");
    const std::vector<std::string> screen = run.run();

    EXPECT_EQ(screen, rows({{3, portLine},
                            {4, timeBaseLine},
                            {5, "     PROG.HEX wird gesendet ..."},
                            {6, eraseLine},
                            {8, "      Datei einlesen / Daten bearbeiten ... programmieren"},
                            {10, " 30   FF"},
                            {13, closingQuestion + "N"}}));
    EXPECT_EQ(run.status, exit_status::success);
    EXPECT_TRUE(run.machine.shell.commands.empty());
}

TEST(ProgramSequence, ClosingQuestionAnsweredYesClearsTheWorkAreaAndRunsTheTerminal) {
    SequenceRun run("prog", "jJ");
    const std::vector<std::string> screen = run.run();

    EXPECT_EQ(screen, rows({{3, portLine},
                            {4, timeBaseLine},
                            {5, "     PROG.HEX wird gesendet ..."},
                            {6, eraseLine}}));
    EXPECT_EQ(run.machine.shell.commands, std::vector<std::string>{"term.exe"});
    EXPECT_EQ(run.status, exit_status::success);
    for (int column = 1; column <= screenColumns; ++column)
        EXPECT_EQ(run.machine.display.last.at(25, column).attribute, 0x1F);
}

TEST(ProgramSequence, ReleasesTheDeviceBeforeTheClosingQuestion) {
    SequenceRun run("prog", "jn");
    run.run();
    const std::vector<std::uint8_t> dataWrites = run.machine.port.writesTo(0x378);
    ASSERT_FALSE(dataWrites.empty());
    EXPECT_EQ(dataWrites.back(), 0);
}

// What the port keeps beyond the run (a simulated device's memory) is written before the
// terminal program runs, which might end the program.
TEST(ProgramSequence, ReleasesThePortBeforeTheTerminalProgramRuns) {
    SequenceRun run("prog", "jJ");
    int releasesSeenByTheTerminal = -1;
    run.machine.shell.whileRunning = [&] {
        releasesSeenByTheTerminal = run.machine.programmer.lines.releases;
    };
    run.run();
    EXPECT_EQ(releasesSeenByTheTerminal, 1);
}

// The program's end releases the port again, which reports the failure; the closing stage goes
// on meanwhile.
TEST(ProgramSequence, PortThatCannotKeepItsStateStillGetsTheClosingQuestion) {
    SequenceRun run("prog", "jJ");
    run.machine.programmer.lines.releaseFailure = "memory file not written";
    run.run();
    EXPECT_EQ(run.status, exit_status::success);
    EXPECT_EQ(run.machine.shell.commands, std::vector<std::string>{"term.exe"});
}

TEST(ProgramSequence, UsedUpAnswersSkipLoadingAndAskTheClosingQuestionOnRowEight) {
    SequenceRun run("", "\r\r\rn");
    const std::vector<std::string> screen = run.run();

    EXPECT_EQ(screen[7], closingQuestion + "N");
    EXPECT_EQ(run.status, exit_status::fileAnswersUsedUp);
    EXPECT_EQ(run.machine.port.writesTo(0x378).back(), 0);
}

TEST(ProgramSequence, RefusedHexFileSkipsProgrammingAndEndsWithStatusFour) {
    SequenceRun run("prog", "jn", ":0300300002337A1F\r\n:00000001FF\r\n");
    run.run();

    EXPECT_EQ(run.status, exit_status::hexFileRefused);
    // Only the port's setup and the release touch the data register: no reset pulse.
    EXPECT_EQ(run.machine.port.writesTo(0x378), (std::vector<std::uint8_t>{0, 0}));
}

TEST(ProgramSequence, ParameterFileThatCannotBeWrittenEndsWithTheErrorReport) {
    SequenceRun run("prog", "jn");
    run.machine.files.failWrite["Pelorin.par"] = ErrorNumber::diskFull;
    const std::vector<std::string> screen = run.run();

    EXPECT_EQ(run.status, exit_status::errorReport);
    EXPECT_EQ(screen[5],
              "Diskette/Festplatte voll in Zeile 0 von Modul PELORIN  an Adresse 0005:0000");
    EXPECT_EQ(run.machine.files.files["Pelorin.par"], validParameterFile);
}

TEST(ProgramSequence, UnusablePortIsReportedBeforeAnyRegisterIsWritten) {
    SequenceRun run("prog", "jn");
    run.machine.port.bios.clear();
    run.run();

    EXPECT_EQ(run.status, exit_status::errorReport);
    EXPECT_TRUE(run.machine.port.accesses.empty());
    const ScreenState& screen = run.machine.display.last;
    for (int row : {3, 4}) {
        EXPECT_EQ(testing::rowText(screen, row).find_first_not_of(' '), 5u) << "row " << row;
    }
}

TEST(ProgramSequence, InputThatEndsAtAQuestionEndsWithTheErrorReport) {
    SequenceRun run("prog", "");
    const std::vector<std::string> screen = run.run();

    EXPECT_EQ(run.status, exit_status::errorReport);
    bool reported = false;
    for (const std::string& row : screen) reported |= row.starts_with("Eingabe nach Dateiende");
    EXPECT_TRUE(reported);
}

// A comparing run takes the file as a programming run does, but asks no erase question.
TEST(ProgramSequence, ComparingRunNamesTheFileOnRow5AndAsksNoEraseQuestion) {
    SequenceRun run("prog", "n");
    Platform platform = run.machine.platform();
    run.status = runProgramSequence(platform, {Operation::verify, "", std::nullopt});

    EXPECT_EQ(screenText(run.machine.display.last),
              rows({{3, portLine},
                    {4, timeBaseLine},
                    {5, "     PROG.HEX wird verglichen ..."},
                    {8, "      Datei einlesen / Daten bearbeiten ... vergleichen"},
                    {10, " 30   FF"},
                    {13, closingQuestion + "N"}}));
    EXPECT_EQ(run.status, exit_status::success);
}

// Nothing is asked before the device is read: no file name, no erase question. A device that
// does not answer reads as FF throughout, which the default part can't tell from an erased one:
// the new file holds no data record, and the screen says what every FF may mean.
TEST(ProgramSequence, ReadingRunAsksNothingAndSaysWhatAnAllFFReadMeans) {
    SequenceRun run("", "n");
    Platform platform = run.machine.platform();
    run.status = runProgramSequence(platform, {Operation::read, "BACK.HEX", std::nullopt});

    const std::vector<std::string> screen = screenText(run.machine.display.last);
    EXPECT_EQ(screen[4], "     Baustein wird nach BACK.HEX gelesen ...");
    EXPECT_EQ(screen[5], "") << "no erase question";
    EXPECT_EQ(screen[18], " 1FE0 " + std::string(64, 'F')) << "row 19: the memory's last row";
    EXPECT_EQ(screen[19], "      Jedes Byte ist FF: Baustein leer oder nicht angeschlossen");
    EXPECT_EQ(screen[22], closingQuestion + "N");
    EXPECT_EQ(run.status, exit_status::success);
    EXPECT_EQ(run.machine.files.files["BACK.HEX"], ":00000001FF\r\n");
}

// What an all-FF read may replace: only a file that holds nothing more than its own text.
struct AllFFReadCase {
    const char* name;
    const char* oldFile;
    bool kept;
};

class AllFFRead : public ::testing::TestWithParam<AllFFReadCase> {};

TEST_P(AllFFRead, KeepsAnOldFileThatHoldsMoreWithStatus2) {
    SequenceRun run("", "n");
    run.machine.files.files["BACK.HEX"] = GetParam().oldFile;
    Platform platform = run.machine.platform();
    run.status = runProgramSequence(platform, {Operation::read, "BACK.HEX", std::nullopt});

    const std::vector<std::string> screen = screenText(run.machine.display.last);
    const auto said = std::find(screen.begin(), screen.end(),
                                "      Jedes Byte ist FF: Baustein leer oder nicht angeschlossen");
    ASSERT_NE(said, screen.end());
    EXPECT_EQ(*(said + 1), GetParam().kept ? "      ****   Die Datei h\x84lt Daten und bleibt, wie "
                                             "sie war   ****"
                                           : "");
    EXPECT_EQ(run.status, GetParam().kept ? exit_status::verifyFailed : exit_status::success);
    EXPECT_EQ(run.machine.files.files["BACK.HEX"],
              GetParam().kept ? GetParam().oldFile : ":00000001FF\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    OldFiles, AllFFRead,
    ::testing::Values(AllFFReadCase{"Data", ":0100000002FD\r\n:00000001FF\r\n", true},
                      AllFFReadCase{"Text", "old", true},
                      // One byte more than the new file's text is read: it differs there.
                      AllFFReadCase{"TheSameTextAndMore", ":00000001FF\r\n\r\n", true},
                      AllFFReadCase{"Empty", "", false},
                      AllFFReadCase{"NoDataRecord", ":00000001FF\r\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramSequence, ReadIntoAFileThatCannotBeWrittenEndsWithTheReportAndKeepsTheOldOne) {
    SequenceRun run("", "n");
    const std::string old = ":00000001FF\r\n";  // holds no data: an all-FF read may replace it
    run.machine.files.files["BACK.HEX"] = old;
    run.machine.files.failWrite["BACK.HEX"] = ErrorNumber::diskFull;
    Platform platform = run.machine.platform();
    run.status = runProgramSequence(platform, {Operation::read, "BACK.HEX", std::nullopt});

    EXPECT_EQ(run.status, exit_status::errorReport);
    EXPECT_EQ(run.machine.files.files["BACK.HEX"], old);
    bool reported = false;
    for (const std::string& row : screenText(run.machine.display.last))
        reported |= row.starts_with("Diskette/Festplatte voll");
    EXPECT_TRUE(reported);
    EXPECT_EQ(run.machine.port.writesTo(0x378).back(), 0) << "the device was released first";
}

struct PaceCase {
    const char* name;
    LinkAbilities abilities;
    bool timeBaseGiven;
    bool paceGiven;
};

class CrystalPaceGiven : public ::testing::TestWithParam<PaceCase> {};

// The time base goes to a link that needs it, the crystal's pace to every link that sets its
// own SCK, whether or not the host times its phases.
TEST_P(CrystalPaceGiven, ToEveryLinkThatSetsItsOwnClock) {
    SequenceRun run("", "n");
    testing::RecordingLink link;
    link.abilitiesShown = GetParam().abilities;
    Platform platform = run.machine.platform();
    platform.portCourse = PortCourse::ownName;
    Platform withLink{
        platform.portCourse, platform.port,     link,           platform.clock,
        platform.display,    platform.keyboard, platform.files, platform.commandInterpreter,
        platform.commandTail};
    const DevicePart& s52 = *findDevicePart("at89s52");
    runProgramSequence(withLink, {Operation::read, "BACK.HEX", std::nullopt}, s52, 12'000'000,
                       true);

    EXPECT_EQ(link.timeBaseGiven > 0.0f, GetParam().timeBaseGiven);
    ASSERT_EQ(link.paceGiven.has_value(), GetParam().paceGiven);
    if (!GetParam().paceGiven) return;
    const CrystalTiming timing = crystalTiming(s52, 12'000'000);
    EXPECT_EQ(*link.paceGiven, (CrystalPace{timing.sckPhaseNs, timing.settleNs}));
}

INSTANTIATE_TEST_SUITE_P(
    Links, CrystalPaceGiven,
    ::testing::Values(
        PaceCase{"HostTimed", {.needsTimeBase = true, .takesCrystalPace = true}, true, true},
        PaceCase{"OwnClockItSets", {.takesCrystalPace = true, .framesInFlight = true}, false, true},
        PaceCase{"OwnClockFixed", {.framesInFlight = true}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelorin
