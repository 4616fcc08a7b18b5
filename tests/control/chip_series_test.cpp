#include "control/chip_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/program_sequence.h"
#include "fakes/crlf_lines.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_production_record.h"
#include "image/image_checksum.h"
#include "image/serial_number.h"
#include "isp/simulated_target_lines.h"
#include "links/bitbang_link.h"
#include "util/hex_text.h"

namespace pelorin {
namespace {

using testing::FakeMachine;
using testing::FakeProductionRecord;
using testing::rowText;
using testing::ScriptedKeyboard;
using testing::SimulatedTargetLines;

const std::string validParameterFile =
    " 1 \r\n 500000 \r\n 71428 \r\n"
    "1.Zeile: LPTx, 2.Zeile: Z\x84hlergebnis f\x81r 5s, 3.Zeile Kontollzahl\r\n";
// 12 34 56 78 at 0000h.
const std::string hexFile = ":0400000012345678E8\r\n:00000001FF\r\n";
const std::string logHeader = "time,serial,part,signature,file,crc32,result,seconds\r\n";
const std::string question =
    "      N\x84"
    "chsten Baustein programmieren (J/N, Enter = J)? ";

// The socket of the target board: one simulated chip after another, each with its own
// faults and memory. The person at the board puts the next chip in before answering the
// question for it.
class ChipSocket : public LineDriver {
public:
    ChipSocket(const testing::ScriptedClock& clock, const std::vector<DeviceSettings>& chips) {
        for (const DeviceSettings& settings : chips)
            chips_.push_back(
                std::make_unique<SimulatedTargetLines>(clock, settings, erasedFlash()));
    }
    // After the last chip the socket stays empty: nothing answers there.
    void insertNext() { ++current_; }
    const FlashMemory& memoryOf(std::size_t chip) const {
        return chips_.at(chip)->device->memory();
    }
    std::size_t current() const { return current_; }

    void claim(const PortPlace& place) override {
        if (current_ < chips_.size()) chips_[current_]->claim(place);
    }
    void drive(IspLines lines) override {
        if (current_ < chips_.size()) chips_[current_]->drive(lines);
    }
    bool misoHigh() override { return current_ < chips_.size() && chips_[current_]->misoHigh(); }

private:
    std::vector<std::unique_ptr<SimulatedTargetLines>> chips_;
    std::size_t current_ = 0;
};

// Keys typed ahead; before each wait, whileAsked sees the question on the screen.
class OperatorKeyboard : public ScriptedKeyboard {
public:
    std::function<void()> whileAsked;
    std::string waitKey() override {
        if (whileAsked) whileAsked();
        return ScriptedKeyboard::waitKey();
    }
};

struct SeriesRun {
    explicit SeriesRun(std::vector<DeviceSettings> chips, const std::string& keys)
        : socket(machine.clock, chips) {
        machine.commandTail = "prog";
        machine.files.files["Pelorin.par"] = validParameterFile;
        machine.files.files["PROG.HEX"] = hexFile;
        machine.clock.wall = {1710408413.0, 3600};  // 2024-03-14 10:26:53 +01:00
        machine.clock.wallStep = 1.5;
        keyboard.type(keys);
        keyboard.whileAsked = [this] {
            const ScreenState& screen = machine.display.last;
            if (rowText(screen, screen.cursorRow) == question.substr(0, question.size() - 1)) {
                logLinesAtQuestions.push_back(linesOf(machine.files.files["RUN.CSV"]));
                socket.insertNext();
            }
        };
    }

    int run(const RunOptions& options, const DevicePart& part = defaultDevicePart(),
            ProductionRecord* line = nullptr) {
        Platform platform{PortCourse::lptAtUsualAddress,
                          socket,
                          link,
                          machine.clock,
                          machine.display,
                          keyboard,
                          machine.files,
                          machine.shell,
                          testing::commandWords(machine.commandTail),
                          line};
        return runProgramSequence(platform, options, part);
    }

    static int linesOf(const std::string& text) {
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    std::string row(int number) const { return rowText(machine.display.last, number); }

    FakeMachine machine;
    ChipSocket socket;
    BitBangLink link{socket, machine.clock};
    OperatorKeyboard keyboard;
    std::vector<int> logLinesAtQuestions;
};

RunOptions numberedSeries() {
    RunOptions options;
    options.repeat = true;
    options.serialNumber = SerialNumberPlace{0x1FF0, 2, SerialFormat::binary};
    options.serialFileName = "N.SER";
    options.logFileName = "RUN.CSV";
    return options;
}

// The fields after the time; the seconds are the last.
std::string fieldsAfterTime(const std::string& line) {
    return line.substr(line.find(',') + 1);
}

std::string crcOfChip(std::uint64_t number) {
    MemoryImage image;
    for (std::uint16_t address = 0; address < 4; ++address)
        image.store(address, static_cast<std::uint8_t>(0x12 + 0x22 * address));
    stampSerialNumber(image, {0x1FF0, 2, SerialFormat::binary}, number);
    return hexDigits(programmedCrc32(image, 8192), 8);
}

TEST(ChipSeries, GivesEachChipTheNextNumberAndLogsItBeforeTheNextStarts) {
    SeriesRun run({{}, {}, {}}, "j\rjnn");
    EXPECT_EQ(run.run(numberedSeries()), exit_status::success);

    for (std::size_t chip = 0; chip < 3; ++chip) {
        const FlashMemory& memory = run.socket.memoryOf(chip);
        EXPECT_EQ(memory[0], 0x12);
        EXPECT_EQ(memory[3], 0x78);
        EXPECT_EQ(memory[0x1FF0], 0x00) << "chip " << chip + 1;
        EXPECT_EQ(memory[0x1FF1], chip + 1) << "chip " << chip + 1;
    }
    EXPECT_EQ(run.machine.files.files["N.SER"], "4\r\n");
    EXPECT_EQ(run.logLinesAtQuestions, (std::vector<int>{2, 3, 4}));
    const std::vector<std::string> lines = testing::crlfLines(run.machine.files.files["RUN.CSV"]);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0] + "\r\n", logHeader);
    EXPECT_EQ(lines[1],
              "2024-03-14T10:26:53+01:00,1,AT89S8252,,PROG.HEX," + crcOfChip(1) + ",ok,1.5");
    EXPECT_EQ(lines[3],
              "2024-03-14T10:26:59+01:00,3,AT89S8252,,PROG.HEX," + crcOfChip(3) + ",ok,1.5");
}

// Each chip's rows begin at the top of a cleared work area, as the first one's did.
TEST(ChipSeries, ShowsEachChipOnAClearedWorkAreaWithItsLineAndTheQuestion) {
    SeriesRun run({{}, {}}, "jjnn");
    run.run(numberedSeries());
    EXPECT_EQ(run.row(6), "      ... vorher den Speicher komplett l\x94schen (J/N)? J");
    EXPECT_EQ(run.row(8), "      Baustein 2 ... programmieren");
    EXPECT_EQ(run.row(10), " 0    12345678");
    EXPECT_EQ(run.row(11), " 1FF0 0002");
    EXPECT_EQ(run.row(14), "      Baustein 2 fertig: in Ordnung (Nummer 2)");
    EXPECT_EQ(run.row(15), question + "N");
    EXPECT_EQ(run.row(18),
              "      Terminalprogramm  PC <-V24-> \xE6"
              "C  starten (J/N)? N");
}

// The second chip keeps 56h at 0002h whatever is written there.
TEST(ChipSeries, AFailedChipIsLoggedWithItsNumberAndTheNextFollows) {
    DeviceSettings stuck;
    stuck.fault = DeviceFault::stuck;
    stuck.stuckAddress = 2;
    SeriesRun run({{}, stuck, {}}, "jjjnn");
    EXPECT_EQ(run.run(numberedSeries()), exit_status::verifyFailed);

    EXPECT_EQ(run.socket.memoryOf(2)[0x1FF1], 3) << "the failed chip's number is not reused";
    EXPECT_EQ(run.machine.files.files["N.SER"], "4\r\n");
    const std::vector<std::string> lines = testing::crlfLines(run.machine.files.files["RUN.CSV"]);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(fieldsAfterTime(lines[2]),
              "2,AT89S8252,,PROG.HEX," + crcOfChip(2) + ",failed at 0002,1.5");
    EXPECT_EQ(fieldsAfterTime(lines[3]), "3,AT89S8252,,PROG.HEX," + crcOfChip(3) + ",ok,1.5");
}

// The AT89S52 tells whether it answers and which part it is.
TEST(ChipSeries, ADeviceThatDoesNotAnswerIsLoggedAsRefusedWithTheReason) {
    DeviceSettings absent{SimulatedPart::at89s52};
    absent.fault = DeviceFault::absent;
    SeriesRun run({absent, {SimulatedPart::at89s52}}, "jjnn");
    EXPECT_EQ(run.run(numberedSeries(), devicePartNamed("at89s52")), exit_status::verifyFailed);
    const std::vector<std::string> lines = testing::crlfLines(run.machine.files.files["RUN.CSV"]);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(fieldsAfterTime(lines[1]),
              "1,AT89S52,,PROG.HEX," + crcOfChip(1) +
                  ",\"refused: Keine Antwort: Verdrahtung, Versorgung, Quarz pr\xC3\xBC"
                  "fen\",1.5");
    EXPECT_EQ(fieldsAfterTime(lines[2]), "2,AT89S52,1E 52 06,PROG.HEX," + crcOfChip(2) + ",ok,1.5");
}

TEST(ChipSeries, WithoutRepeatProgramsOneChipWithOneNumberAndOneLine) {
    SeriesRun run({{}, {}}, "jn");
    RunOptions options = numberedSeries();
    options.repeat = false;
    EXPECT_EQ(run.run(options), exit_status::success);
    EXPECT_EQ(run.socket.current(), 0u);
    EXPECT_EQ(run.machine.files.files["N.SER"], "2\r\n");
    EXPECT_EQ(testing::crlfLines(run.machine.files.files["RUN.CSV"]).size(), 2u);
    EXPECT_EQ(run.row(14), "      Baustein 1 fertig: in Ordnung (Nummer 1)");
    EXPECT_EQ(run.row(17),
              "      Terminalprogramm  PC <-V24-> \xE6"
              "C  starten (J/N)? N");
    EXPECT_TRUE(run.logLinesAtQuestions.empty());
}

TEST(ChipSeries, ANumberTooLargeForItsPlaceEndsTheSeriesAndStaysInTheCounter) {
    SeriesRun run({{}, {}}, "jjn");
    run.machine.files.files["N.SER"] = "99\r\n";
    RunOptions options = numberedSeries();
    options.serialNumber = SerialNumberPlace{0x1FF0, 2, SerialFormat::ascii};
    EXPECT_EQ(run.run(options), exit_status::verifyFailed);

    EXPECT_EQ(run.socket.memoryOf(0)[0x1FF0], '9');
    EXPECT_EQ(run.socket.memoryOf(1)[0], 0xFF) << "not programmed";
    EXPECT_EQ(run.socket.memoryOf(1)[0x1FF0], 0xFF);
    EXPECT_EQ(run.machine.files.files["N.SER"], "100\r\n");
    const std::vector<std::string> lines = testing::crlfLines(run.machine.files.files["RUN.CSV"]);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(fieldsAfterTime(lines[2]),
              ",AT89S8252,,PROG.HEX,,refused: Nummer 100 passt nicht in 2 Stellen,0.0");
    EXPECT_EQ(run.row(8), "      Baustein 2");
    EXPECT_EQ(run.row(10), "      Baustein 2 nicht programmiert:");
    EXPECT_EQ(run.row(11), "      Nummer 100 passt nicht in 2 Stellen");
}

struct UnfitCase {
    const char* name;
    std::string counter;
    SerialNumberPlace place;
    std::string problem;
};

class UnfitNumbers : public ::testing::TestWithParam<UnfitCase> {};

// The line passed 80 columns with the largest numbers, and said "1 Stellen".
TEST_P(UnfitNumbers, SayWhichNumberDoesNotFitOnARowOfItsOwn) {
    SeriesRun run({{}}, "jn");
    run.machine.files.files["N.SER"] = GetParam().counter;
    RunOptions options = numberedSeries();
    options.serialNumber = GetParam().place;
    EXPECT_EQ(run.run(options), exit_status::verifyFailed);
    EXPECT_EQ(run.row(10), "      Baustein 1 nicht programmiert:");
    EXPECT_EQ(run.row(11), "      " + GetParam().problem);
    const std::vector<std::string> lines = testing::crlfLines(run.machine.files.files["RUN.CSV"]);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(fieldsAfterTime(lines[1]),
              ",AT89S8252,,PROG.HEX,,refused: " + GetParam().problem + ",0.0");
    for (int row = 1; row <= 25; ++row) EXPECT_LE(run.row(row).size(), 80u) << run.row(row);
}

INSTANTIATE_TEST_SUITE_P(
    Counters, UnfitNumbers,
    ::testing::Values(UnfitCase{"BeyondEightBytes",
                                "18446744073709551616\r\n",
                                {0x1FF0, 8, SerialFormat::binary},
                                "Nummer 18446744073709551616 passt nicht in 8 Bytes"},
                      UnfitCase{"OneDigit",
                                "10\r\n",
                                {0x1FF0, 1, SerialFormat::ascii},
                                "Nummer 10 passt nicht in 1 Stelle"},
                      UnfitCase{"OneByte",
                                "256\r\n",
                                {0x1FF0, 1, SerialFormat::binary},
                                "Nummer 256 passt nicht in 1 Byte"}),
    [](const auto& info) { return std::string(info.param.name); });

// The largest number fits eight bytes (FF FF FF FF FF FF FF FF); the one after it does not.
TEST(ChipSeries, TheLargestNumberOfAllIsStampedIntoEightBytes) {
    SeriesRun run({{}}, "jn");
    run.machine.files.files["N.SER"] = "18446744073709551615\r\n";
    RunOptions options = numberedSeries();
    options.serialNumber = SerialNumberPlace{0x1FF0, 8, SerialFormat::binary};
    EXPECT_EQ(run.run(options), exit_status::success);
    EXPECT_EQ(run.row(14), "      Baustein 1 fertig: in Ordnung (Nummer 18446744073709551615)");
    EXPECT_EQ(run.machine.files.files["N.SER"], "18446744073709551616\r\n");
}

struct PlaceCase {
    const char* name;
    SerialNumberPlace place;
    std::vector<std::string> lines;
};

class UnusablePlaces : public ::testing::TestWithParam<PlaceCase> {};

// Refused before any number is taken or any chip touched.
TEST_P(UnusablePlaces, AreRefusedAfterLoadingWithTheirAddresses) {
    SeriesRun run({{}}, "jn");
    RunOptions options = numberedSeries();
    options.serialNumber = GetParam().place;
    EXPECT_EQ(run.run(options), exit_status::errorReport);
    EXPECT_EQ(run.row(9), "     " + GetParam().lines[0]);
    EXPECT_EQ(run.row(10), "     " + GetParam().lines[1]);
    EXPECT_FALSE(run.machine.files.files.contains("N.SER"));
    EXPECT_FALSE(run.machine.files.files.contains("RUN.CSV"));
    EXPECT_EQ(run.socket.memoryOf(0)[0], 0xFF);
}

INSTANTIATE_TEST_SUITE_P(
    Places, UnusablePlaces,
    ::testing::Values(PlaceCase{"PastTheMemory",
                                {0x1FFE, 4, SerialFormat::binary},
                                {"Seriennummer 1FFE bis 2001: der AT89S8252 hat Speicher bis 1FFF",
                                 "eine Adresse bis 1FFC w\x84hlen (--serial-number=ADR,LEN)"}},
                      PlaceCase{"PastTheAddresses",
                                {0xFFFF, 2, SerialFormat::binary},
                                {"Seriennummer FFFF bis 10000: der AT89S8252 hat Speicher bis 1FFF",
                                 "eine Adresse bis 1FFE w\x84hlen (--serial-number=ADR,LEN)"}},
                      PlaceCase{"OverTheFilesData",
                                {0x0002, 4, SerialFormat::ascii},
                                {"Seriennummer 0002 bis 0005: die Datei hat dort Daten (0002 0003)",
                                 "eine freie Stelle w\x84hlen (--serial-number=ADR,LEN)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The database of --line in place of the counter file; the --log file gets the rows as well.
TEST(ChipSeries, WithALineItsDatabaseGivesTheNumbersAndKeepsTheRowsBesideTheLog) {
    SeriesRun run({{}, {}}, "jjnn");
    FakeProductionRecord line;
    line.next = 41;
    EXPECT_EQ(run.run(numberedSeries(), defaultDevicePart(), &line), exit_status::success);

    EXPECT_EQ(run.socket.memoryOf(0)[0x1FF1], 41);
    EXPECT_EQ(run.socket.memoryOf(1)[0x1FF1], 42);
    EXPECT_FALSE(run.machine.files.files.contains("N.SER"));
    ASSERT_EQ(line.rows.size(), 2u);
    EXPECT_EQ(line.rows[1].serialNumber, 42u);
    EXPECT_EQ(line.rows[1].result, "ok");
    EXPECT_EQ(hexDigits(line.rows[1].crc.value_or(0), 8), crcOfChip(42));
    const std::vector<std::string> lines = testing::crlfLines(run.machine.files.files["RUN.CSV"]);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(fieldsAfterTime(lines[2]), "42,AT89S8252,,PROG.HEX," + crcOfChip(42) + ",ok,1.5");
}

// The chip in hand is finished and shown; its row stays on the screen and in the log, and no
// chip follows.
TEST(ChipSeries, ARowTheLineCannotKeepEndsTheSeriesAndStaysOnTheScreenAndInTheLog) {
    SeriesRun run({{}, {}, {}}, "jjn");
    FakeProductionRecord line;
    line.lostAtRow = 2;
    EXPECT_EQ(run.run(numberedSeries(), defaultDevicePart(), &line), exit_status::verifyFailed);

    EXPECT_EQ(run.socket.memoryOf(1)[0x1FF1], 2);
    EXPECT_EQ(run.socket.memoryOf(2)[0], 0xFF) << "no chip after the lost row";
    EXPECT_EQ(run.logLinesAtQuestions, (std::vector<int>{2}));
    const std::vector<std::string> lines = testing::crlfLines(run.machine.files.files["RUN.CSV"]);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(run.row(14), "      Baustein 2 fertig: in Ordnung (Nummer 2)");
    EXPECT_EQ(run.row(15), "      Zeile nicht gespeichert: Verbindung zur Datenbank verloren");
    EXPECT_EQ(run.row(16), "      " + lines[2]);
    EXPECT_EQ(run.row(17), "      Serie beendet: ohne die Datenbank folgt kein Baustein mehr");
}

// The next number could not be taken: the chip in the socket is left as it is.
TEST(ChipSeries, ALineLostBeforeTheNumberIsTakenLeavesTheChipUntouched) {
    SeriesRun run({{}, {}}, "jjn");
    FakeProductionRecord line;
    line.lostAtTake = 2;
    line.lostReason = "die Datenbank lehnt ab: canceling statement due to statement timeout";
    EXPECT_EQ(run.run(numberedSeries(), defaultDevicePart(), &line), exit_status::verifyFailed);

    EXPECT_EQ(run.socket.memoryOf(1)[0], 0xFF);
    EXPECT_EQ(line.rows.size(), 1u);
    EXPECT_EQ(testing::crlfLines(run.machine.files.files["RUN.CSV"]).size(), 2u);
    EXPECT_EQ(run.row(10), "      Baustein 2 nicht programmiert: keine Nummer");
    EXPECT_EQ(run.row(11),
              "      die Datenbank lehnt ab: canceling statement due to statement timeout");
    EXPECT_EQ(run.row(12), "      Serie beendet: ohne die Datenbank folgt kein Baustein mehr");
}

// The refused chip's row is the one the line could not keep.
TEST(ChipSeries, ANumberTooLargeWhoseRowTheLineCannotKeepEndsTheSeriesAsWell) {
    SeriesRun run({{}}, "jn");
    FakeProductionRecord line;
    line.next = 100;
    line.lostAtRow = 1;
    RunOptions options = numberedSeries();
    options.serialNumber = SerialNumberPlace{0x1FF0, 2, SerialFormat::ascii};
    EXPECT_EQ(run.run(options, defaultDevicePart(), &line), exit_status::verifyFailed);

    EXPECT_EQ(run.socket.memoryOf(0)[0], 0xFF);
    EXPECT_EQ(run.row(10), "      Baustein 1 nicht programmiert:");
    EXPECT_EQ(run.row(11), "      Nummer 100 passt nicht in 2 Stellen");
    EXPECT_EQ(run.row(12), "      Zeile nicht gespeichert: Verbindung zur Datenbank verloren");
    EXPECT_EQ(run.row(13), "      Serie beendet: ohne die Datenbank folgt kein Baustein mehr");
}

}  // namespace
}  // namespace pelorin
