#include <csignal>
#include <string>

#include "console/console_fixture.h"
#include "errors/numbered_error.h"
#include "platform/stop_request.h"

namespace pelorin {
namespace {

const std::string pathNotFoundLine =
    "Pfad nicht gefunden in Zeile 0 von Modul PELORIN  an Adresse 0009:0001";

// The console as the loading stage leaves it: window 8 to 24, its heading on row 8.
class ConsoleReport : public ConsoleTest {
protected:
    void SetUp() override {
        console.setColors(15, 1);
        console.setTextWindow(8, 24);
        console.clearScreen();
        console.printText("      Datei einlesen / Daten bearbeiten ");
    }
};

TEST_F(ConsoleReport, ReportWithoutTerminalIsTheErrorLineOnly) {
    console.fatalErrorReport(ErrorNumber::pathNotFound, {9, 1});
    EXPECT_EQ(row(8), "      Datei einlesen / Daten bearbeiten");
    EXPECT_EQ(row(9), pathNotFoundLine);
    EXPECT_EQ(row(10), "");
    EXPECT_EQ(cursorRow(), 10);
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(keyboard.discards, 0);
}

TEST_F(ConsoleReport, ReportOnTheTerminalWaitsForAKeyAfterDiscardingTypedAhead) {
    keyboard.isInteractive = true;
    keyboard.type("q");
    console.fatalErrorReport(ErrorNumber::pathNotFound, {9, 1});
    EXPECT_EQ(row(9), pathNotFoundLine);
    EXPECT_EQ(row(10), "");
    EXPECT_EQ(row(11),
              "Beliebige Taste zum Fortsetzen dr\x81"
              "cken");
    EXPECT_EQ(row(12), "");
    EXPECT_EQ(cursorRow(), 12);
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(keyboard.discards, 1);
    EXPECT_TRUE(keyboard.keys.empty());
}

TEST_F(ConsoleReport, KeyWaitEndsWhenTheInputHasEnded) {
    keyboard.isInteractive = true;
    console.fatalErrorReport(ErrorNumber::pathNotFound, {9, 1});
    EXPECT_EQ(cursorRow(), 12);
    EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ConsoleReport, ErrorWithoutTextAndAPlaceInHexDigits) {
    console.fatalErrorReport(static_cast<ErrorNumber>(99), {0x0A, 0xBEEF});
    const std::string line =
        "Fehler kann nicht ausgegeben werden in Zeile 0 von Modul PELORIN  an Adresse 000A:BEEF";
    EXPECT_EQ(row(9), line.substr(0, 80));
    EXPECT_EQ(row(10), line.substr(80));
}

TEST_F(ConsoleReport, ReportIsWrittenInTheCurrentAttribute) {
    console.fatalErrorReport(ErrorNumber::pathNotFound, {9, 1});
    EXPECT_EQ(display.last.at(9, 1).attribute, 0x1F);
}

TEST_F(ConsoleTest, ReportOnRow25ScrollsTheWholeScreen) {
    markRowsThenWindow(8, 24);
    console.locate(25, 5);
    console.fatalErrorReport(ErrorNumber::illegalFunctionCall, {3, 3});
    EXPECT_EQ(row(1), markOf(3));
    EXPECT_EQ(row(22), markOf(24));
    EXPECT_EQ(row(23), markOf(25));
    EXPECT_EQ(row(24),
              "Unzul\x84ssiger Funktionsaufruf in Zeile 0 von Modul PELORIN  an Adresse "
              "0003:0003");
    EXPECT_EQ(row(25), "");
    EXPECT_EQ(cursorRow(), 25);
    EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(ConsoleTest, FinishReportAloneWaitsOnlyOnTheTerminal) {
    console.printText("*Unterbrochen*");
    console.finishReport();
    EXPECT_EQ(cursorRow(), 1);
    keyboard.isInteractive = true;
    keyboard.type("k");
    console.finishReport();
    EXPECT_EQ(row(2),
              "Beliebige Taste zum Fortsetzen dr\x81"
              "cken");
    EXPECT_EQ(cursorRow(), 3);
    EXPECT_TRUE(keyboard.keys.empty());
}

// Waiting keys as scripted; the wait itself is cut short by a signal.
class SignalledWait : public testing::ScriptedKeyboard {
public:
    explicit SignalledWait(int signal) : signal_(signal) { isInteractive = true; }
    std::string waitKey() override { throw StopRequested{signal_}; }

private:
    int signal_;
};

TEST(ConsoleReportSignal, ControlCAnswersTheKeyWait) {
    testing::HeadlessDisplay display;
    SignalledWait keyboard(SIGINT);
    Console console(display, keyboard);
    console.finishReport();
    EXPECT_EQ(display.last.cursorRow, 3);
    EXPECT_EQ(display.last.cursorColumn, 1);
}

TEST(ConsoleReportSignal, OtherSignalsDuringTheKeyWaitStopTheProgram) {
    testing::HeadlessDisplay display;
    SignalledWait keyboard(SIGHUP);
    Console console(display, keyboard);
    EXPECT_THROW(console.finishReport(), StopRequested);
}

TEST(ErrorTexts, AreCodePage437Bytes) {
    EXPECT_EQ(errorText(ErrorNumber::overflow),
              "\x9A"
              "berlauf");
    EXPECT_EQ(errorText(ErrorNumber::deviceUnavailable), "Ger\x84t nicht verf\x81gbar");
    EXPECT_EQ(errorText(ErrorNumber::outOfMemory), "Speicherkapazit\x84t reicht nicht aus");
}

}  // namespace
}  // namespace pelorin
