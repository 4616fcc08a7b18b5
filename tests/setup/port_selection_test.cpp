#include "setup/port_selection.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "errors/refusal.h"
#include "fakes/fake_keyboard.h"
#include "fakes/headless_display.h"
#include "fakes/recording_programmer.h"

namespace pelorin {
namespace {

using testing::RecordingPort;
using Access = RecordingPort::Access;
constexpr PortCourse recorded = PortCourse::lptAtRecordedAddress;

const std::string f1Key = std::string("\0\x3B", 2);

// Keys typed ahead; every key taken also notes what the screen showed at that moment.
class WatchingKeyboard : public testing::ScriptedKeyboard {
public:
    explicit WatchingKeyboard(const testing::HeadlessDisplay& display) : display_(display) {}
    std::vector<std::vector<std::string>> screensAtKeys;

    std::string pollKey() override {
        screensAtKeys.push_back(testing::screenText(display_.last));
        return ScriptedKeyboard::pollKey();
    }
    std::string waitKey() override {
        screensAtKeys.push_back(testing::screenText(display_.last));
        return ScriptedKeyboard::waitKey();
    }

private:
    const testing::HeadlessDisplay& display_;
};

class PortSelection : public ::testing::Test {
protected:
    void setBiosWord(std::uint32_t address, std::uint16_t word) {
        port.bios[address] = static_cast<std::uint8_t>(word & 0xFF);
        port.bios[address + 1] = static_cast<std::uint8_t>(word >> 8);
    }
    void select(PortCourse course = recorded) { selectPort(console, course, lines, state); }
    std::string row(int number) const { return testing::rowText(display.last, number); }

    testing::HeadlessDisplay display;
    WatchingKeyboard keyboard{display};
    Console console{display, keyboard};
    testing::RecordingParallelDriver lines;
    RecordingPort& port = lines.port;
    RunState state;
};

TEST_F(PortSelection, RejectedKeysChangeNothingAndTwoSelectsLpt2AtOnce) {
    for (const std::string& key :
         {std::string("3"), std::string("0"), std::string("a"), std::string(" "), f1Key})
        keyboard.press(key);
    keyboard.press("2");
    keyboard.press("1");  // must stay unread

    select();

    EXPECT_EQ(state.lptNumber, 2);
    EXPECT_EQ(keyboard.keys.size(), 1u);
    ASSERT_EQ(keyboard.screensAtKeys.size(), 6u);
    for (const auto& screen : keyboard.screensAtKeys) {
        EXPECT_EQ(screen, keyboard.screensAtKeys.front());
        EXPECT_EQ(screen[2], "     LPT 1  oder  LPT 2 : (1/2) ?");
    }
    EXPECT_EQ(row(3), "     Parallelport LPT 2 (hex/dez) : 278 / 632     Zeitbasis:");
    EXPECT_EQ(port.claimedLpt, 2);
}

TEST_F(PortSelection, QuestionSleepsUntilAKeyComesInsteadOfPolling) {
    keyboard.typeAfterAPause("x");
    keyboard.typeAfterAPause("1");
    select();
    EXPECT_EQ(state.lptNumber, 1);
    EXPECT_TRUE(keyboard.keys.empty());
    EXPECT_EQ(keyboard.emptyPolls, 0);
    EXPECT_EQ(keyboard.waits, 2);
}

struct KeyNumberCase {
    std::string key;
    int number;
};

class KeyNumber : public ::testing::TestWithParam<KeyNumberCase> {};

TEST_P(KeyNumber, SkipsLeadingBlanksAndReadsDigitsElseZero) {
    EXPECT_EQ(keyNumber(GetParam().key), GetParam().number) << GetParam().key;
}

INSTANTIATE_TEST_SUITE_P(
    PortSelection, KeyNumber,
    ::testing::Values(KeyNumberCase{"", 0}, KeyNumberCase{"1", 1}, KeyNumberCase{"2", 2},
                      KeyNumberCase{"0", 0}, KeyNumberCase{"9", 9}, KeyNumberCase{"a", 0},
                      KeyNumberCase{" ", 0}, KeyNumberCase{" 2", 2}, KeyNumberCase{"\t1", 1},
                      KeyNumberCase{"12", 12}, KeyNumberCase{"2a", 2}, KeyNumberCase{"a2", 0},
                      KeyNumberCase{f1Key, 0}, KeyNumberCase{"99999999999999", 9999}));

struct PortLineCase {
    std::int16_t lptNumber;
    std::uint16_t biosWord;
    const char* line;
};

class PortLine : public PortSelection, public ::testing::WithParamInterface<PortLineCase> {};

// The port number came from the command line or the parameter file: no question, the line on
// row 3 and the three register writes in their order.
TEST_P(PortLine, ShowsTheBaseAndZeroesTheThreeRegistersInOrder) {
    const PortLineCase& given = GetParam();
    state.lptNumber = given.lptNumber;
    setBiosWord(given.lptNumber == 1 ? 0x408 : 0x40A, given.biosWord);

    select();

    EXPECT_TRUE(keyboard.screensAtKeys.empty());
    std::vector<std::string> expected(25);
    expected[2] = given.line;
    EXPECT_EQ(testing::screenText(display.last), expected);
    EXPECT_EQ(display.last.at(3, 6).attribute, 0x1F);
    EXPECT_EQ(display.last.cursorRow, 4);
    EXPECT_EQ(display.last.cursorColumn, 1);

    EXPECT_EQ(state.portBase, given.biosWord);
    // 16-bit addresses: FFFEh's control register wraps round to 0.
    EXPECT_EQ(port.claimedLpt, given.lptNumber);
    EXPECT_EQ(port.claimedBase, given.biosWord);
    const std::vector<Access> zeroes{
        {Access::write, given.biosWord, 0},
        {Access::write, static_cast<std::uint16_t>(given.biosWord + 1), 0},
        {Access::write, static_cast<std::uint16_t>(given.biosWord + 2), 0}};
    EXPECT_EQ(port.accesses, zeroes);
}

INSTANTIATE_TEST_SUITE_P(
    PortSelection, PortLine,
    ::testing::Values(
        PortLineCase{1, 0x378, "     Parallelport LPT 1 (hex/dez) : 378 / 888     Zeitbasis:"},
        PortLineCase{2, 0x278, "     Parallelport LPT 2 (hex/dez) : 278 / 632     Zeitbasis:"},
        PortLineCase{1, 0x3BC, "     Parallelport LPT 1 (hex/dez) : 3BC / 956     Zeitbasis:"},
        PortLineCase{2, 0x8001, "     Parallelport LPT 2 (hex/dez) : 8001 /-32767     Zeitbasis:"},
        PortLineCase{1, 0xFFFE, "     Parallelport LPT 1 (hex/dez) : FFFE /-2     Zeitbasis:"}));

// Claims like the backends do: refuses, and notes whether a register was touched before.
class RefusingPort : public RecordingPort {
public:
    void claim(int, std::uint16_t) override { throw Refusal({"LPT1 ist belegt."}); }
};

TEST(PortSelectionRefusal, PortTheBackendRefusesIsNeverWritten) {
    testing::HeadlessDisplay display;
    testing::ScriptedKeyboard keyboard;
    Console console(display, keyboard);
    auto owned = std::make_unique<RefusingPort>();
    RefusingPort& port = *owned;
    ParallelLineDriver lines(std::move(owned), ispWiring);
    RunState state;
    state.lptNumber = 1;
    EXPECT_THROW(selectPort(console, recorded, lines, state), Refusal);
    EXPECT_TRUE(port.accesses.empty());
}

// The simulated bench has no BIOS: the PC's usual addresses, the question as on a real port.
TEST_F(PortSelection, BenchWithoutBiosTakesTheUsualAddressesAndReadsNoBios) {
    port.bios.clear();
    keyboard.press("2");
    select(PortCourse::lptAtUsualAddress);
    EXPECT_EQ(row(3), "     Parallelport LPT 2 (hex/dez) : 278 / 632     Zeitbasis:");
    EXPECT_EQ(port.claimedLpt, 2);
    EXPECT_EQ(port.claimedBase, 0x278);
}

// Names itself on row 3, like the GPIO header: no question; the number stays LPT1 for the
// parameter file, which takes only 1 or 2.
class NamedLines : public testing::RecordingParallelDriver {
public:
    std::string shownName() const override { return "GPIO gpiochip0: mosi=10 miso=9"; }
};

TEST(PortSelectionNamed, PortThatNamesItselfAsksNothingAndKeepsAValidNumber) {
    testing::HeadlessDisplay display;
    testing::ScriptedKeyboard keyboard;
    keyboard.press("1");
    Console console(display, keyboard);
    NamedLines lines;
    RunState state;
    selectPort(console, PortCourse::ownName, lines, state);
    EXPECT_EQ(testing::rowText(display.last, 3),
              "     GPIO gpiochip0: mosi=10 miso=9    Zeitbasis:");
    EXPECT_EQ(state.lptNumber, 1);
    EXPECT_EQ(keyboard.keys.size(), 1u);
    EXPECT_EQ(display.last.cursorRow, 4);

    RunState chosen;
    chosen.lptNumber = 2;
    selectPort(console, PortCourse::ownName, lines, chosen);
    EXPECT_EQ(chosen.lptNumber, 2) << "what the command line chose is kept";
}

TEST_F(PortSelection, BaseWordOfZeroIsRefusedNamingItsSourceBeforeAnyClaimOrWrite) {
    state.lptNumber = 2;
    setBiosWord(0x40A, 0);
    try {
        select();
        FAIL() << "a port without a base address was accepted";
    } catch (const Refusal& refusal) {
        std::string all;
        for (const std::string& line : refusal.lines()) {
            EXPECT_LE(line.size(), 74u) << line;
            all += line + "\n";
        }
        EXPECT_NE(all.find("LPT2"), std::string::npos) << all;
        EXPECT_NE(all.find("40Ah"), std::string::npos) << all;
        EXPECT_NE(all.find("/proc/sys/dev/parport/parport1/base-addr"), std::string::npos) << all;
        EXPECT_NE(all.find("PELORIN_PORT=sim"), std::string::npos) << all;
    }
    EXPECT_EQ(port.claimedLpt, 0);
    EXPECT_TRUE(port.accesses.empty());
}

}  // namespace
}  // namespace pelorin
