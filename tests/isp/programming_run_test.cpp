#include "isp/programming_run.h"

#include <gtest/gtest.h>

#include "console/value_text.h"
#include "isp/simulated_target_run.h"

namespace pelorin {
namespace {

constexpr const char* heading = "      Datei einlesen / Daten bearbeiten ";
constexpr const char* errorLine = "      ****   Programmierfehler!   ****";

// The digits of the bytes first to last, whose values are their addresses' low bytes.
std::string digitsOf(int first, int last) {
    std::string digits;
    for (int address = first; address <= last; ++address) {
        const std::string text = hexText(static_cast<std::uint32_t>(address & 0xFF));
        digits += text.size() < 2 ? "0" + text : text;
    }
    return digits;
}

// The run as the sequence starts it: the work window of rows 8 to 24, the loading stage's
// heading on its top line, and a device on the port that needs the default 2 ms per write.
// The clock advances 1 ms per reading, so every link wait lasts 1 ms.
class ProgrammingRunTest : public ::testing::Test, protected testing::SimulatedTargetRun {
protected:
    explicit ProgrammingRunTest(DeviceSettings settings = {},
                                FlashMemory memory = testing::filledMemory(0xFF),
                                const DevicePart& part = defaultDevicePart())
        : SimulatedTargetRun(settings, memory, part) {
        clock.step = 0.001f;
        state.timeBase = 0.5f;
        state.eraseAnswer = "N";
    }

    void present(int first, int last) {
        for (int address = first; address <= last; ++address)
            state.memoryImage.store(static_cast<std::uint16_t>(address),
                                    static_cast<std::uint8_t>(address & 0xFF));
    }

    ProgrammingOutcome run() {
        console.setTextWindow(8, 24);
        console.clearScreen();
        console.printText(heading);
        return programImage(console, device(state.timeBase), part, state);
    }

    std::vector<std::string> screen() const { return testing::screenText(display.last); }
    std::vector<std::string> workRows() const {
        const std::vector<std::string> rows = screen();
        std::vector<std::string> shown(rows.begin() + 9, rows.begin() + 24);
        while (!shown.empty() && shown.back().empty()) shown.pop_back();
        return shown;
    }

    RunState state;
};

TEST_F(ProgrammingRunTest, WorkedExampleFillsTheWindowWithRowsOfUpTo32Bytes) {
    present(0x00, 0x27);
    state.memoryImage.store(0x100, 0x75);
    state.memoryImage.store(0x101, 0x81);
    state.memoryImage.store(0x102, 0x5F);

    EXPECT_EQ(run(), ProgrammingOutcome::complete);

    std::vector<std::string> expected(25);
    expected[7] = std::string(heading) + "... programmieren";
    expected[9] = " 0    " + digitsOf(0x00, 0x1F);
    expected[10] = " 20   " + digitsOf(0x20, 0x27);
    expected[11] = " 100  75815F";
    EXPECT_EQ(screen(), expected);
    EXPECT_EQ(expected[9].size(), 70u);
    EXPECT_EQ(display.last.cursorRow, 13);
    EXPECT_EQ(display.last.cursorColumn, 1);
    EXPECT_EQ(port.device->memory()[0x27], 0x27);
    EXPECT_EQ(port.device->memory()[0x102], 0x5F);
}

class FaultyDeviceRunTest : public ProgrammingRunTest {
protected:
    static DeviceSettings stuckAt(std::uint16_t address) {
        DeviceSettings settings;
        settings.fault = DeviceFault::stuck;
        settings.stuckAddress = address;
        return settings;
    }
    explicit FaultyDeviceRunTest(std::uint16_t stuckAddress)
        : ProgrammingRunTest(stuckAt(stuckAddress)) {}
};

class StuckAt0x102 : public FaultyDeviceRunTest {
protected:
    StuckAt0x102() : FaultyDeviceRunTest(0x102) {}
};

TEST_F(StuckAt0x102, WorkedExampleStopsAtTheByteThatDoesNotVerify) {
    present(0x00, 0x27);
    state.memoryImage.store(0x100, 0x75);
    state.memoryImage.store(0x101, 0x81);
    state.memoryImage.store(0x102, 0x5F);

    EXPECT_EQ(run(), ProgrammingOutcome::verifyFailed);

    EXPECT_EQ(workRows(),
              (std::vector<std::string>{" 0    " + digitsOf(0x00, 0x1F),
                                        " 20   " + digitsOf(0x20, 0x27), " 100  7581", errorLine}));
}

class StuckAt0x20 : public FaultyDeviceRunTest {
protected:
    StuckAt0x20() : FaultyDeviceRunTest(0x20) {}
};

TEST_F(StuckAt0x20, FailureAtTheFirstByteOfARowLeavesItsLabelAloneAndTouchesNothingAfter) {
    present(0x00, 0x30);

    EXPECT_EQ(run(), ProgrammingOutcome::verifyFailed);

    EXPECT_EQ(workRows(),
              (std::vector<std::string>{" 0    " + digitsOf(0x00, 0x1F), " 20", errorLine}));
    EXPECT_EQ(port.device->memory()[0x1F], 0x1F);
    EXPECT_EQ(port.device->memory()[0x21], 0xFF);
}

struct ShownByteCase {
    std::uint8_t value;
    const char* shown;
};

class ShownByte : public ProgrammingRunTest, public ::testing::WithParamInterface<ShownByteCase> {};

TEST_P(ShownByte, IsTwoUpperCaseHexDigitsBehindTheRowLabel) {
    state.memoryImage.store(0x40, GetParam().value);

    EXPECT_EQ(run(), ProgrammingOutcome::complete);

    EXPECT_EQ(workRows(), std::vector<std::string>{std::string(" 40   ") + GetParam().shown});
}

INSTANTIATE_TEST_SUITE_P(Values, ShownByte,
                         ::testing::Values(ShownByteCase{0x05, "05"}, ShownByteCase{0x00, "00"},
                                           ShownByteCase{0x0A, "0A"}, ShownByteCase{0xFF, "FF"},
                                           ShownByteCase{0x3C, "3C"}));

struct Range {
    int first;
    int last;
};

struct RowCase {
    const char* name;
    std::vector<Range> present;
    std::vector<std::string> rows;  // from row 10 on
    int cursorRow;
    int cursorColumn;
};

class ProgressRows : public ProgrammingRunTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(ProgressRows, BeginAtAPresentAddressAndEndAfter32BytesOrAtAnAbsentOne) {
    for (const Range& range : GetParam().present) present(range.first, range.last);

    EXPECT_EQ(run(), ProgrammingOutcome::complete);

    EXPECT_EQ(screen()[7], std::string(heading) + "... programmieren");
    EXPECT_EQ(screen()[8], "");
    EXPECT_EQ(workRows(), GetParam().rows);
    EXPECT_EQ(display.last.cursorRow, GetParam().cursorRow);
    EXPECT_EQ(display.last.cursorColumn, GetParam().cursorColumn);
    for (const Range& range : GetParam().present)
        for (int address = range.first; address <= range.last && address < flashSize; ++address)
            EXPECT_EQ(port.device->memory()[address], address & 0xFF) << "at " << address;
}

INSTANTIATE_TEST_SUITE_P(
    Images, ProgressRows,
    ::testing::Values(RowCase{"NoByte", {}, {}, 10, 1},
                      RowCase{"Exactly32Bytes", {{0, 31}}, {" 0    " + digitsOf(0, 31)}, 11, 1},
                      RowCase{
                          "33Bytes", {{0, 32}}, {" 0    " + digitsOf(0, 31), " 20   20"}, 12, 1},
                      RowCase{"SplitByOneAbsentAddress",
                              {{0, 9}, {11, 20}},
                              {" 0    " + digitsOf(0, 9), " B    " + digitsOf(11, 20)},
                              12,
                              1},
                      RowCase{"NotAlignedToMultiplesOf32",
                              {{0x10, 0x5F}},
                              {" 10   " + digitsOf(0x10, 0x2F), " 30   " + digitsOf(0x30, 0x4F),
                               " 50   " + digitsOf(0x50, 0x5F)},
                              13,
                              1},
                      RowCase{"UpToTheLastCell", {{0x1FFE, 0x1FFF}}, {" 1FFE FEFF"}, 11, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Addresses 8192 to 8200 lie beyond the device's 13 address bits: their frames begin with 00,
// which the device takes for no command, so a read-back answers FF.
struct BeyondFlashCase {
    const char* name;
    std::uint8_t value;
    ProgrammingOutcome outcome;
    std::vector<std::string> rows;
    int cursorRow;
    int cursorColumn;
};

class ByteAt8200 : public ProgrammingRunTest,
                   public ::testing::WithParamInterface<BeyondFlashCase> {};

TEST_P(ByteAt8200, IsWrittenAndVerifiedLikeAnyOther) {
    state.memoryImage.store(8200, GetParam().value);

    EXPECT_EQ(run(), GetParam().outcome);

    EXPECT_EQ(workRows(), GetParam().rows);
    EXPECT_EQ(display.last.cursorRow, GetParam().cursorRow);
    EXPECT_EQ(display.last.cursorColumn, GetParam().cursorColumn);
    EXPECT_EQ(port.device->memory(), testing::filledMemory(0xFF));
}

INSTANTIATE_TEST_SUITE_P(
    Values, ByteAt8200,
    // The last row stays open at the end of the run: the closing stage's line end ends it.
    ::testing::Values(
        BeyondFlashCase{"AnsweredFF", 0xFF, ProgrammingOutcome::complete, {" 2008 FF"}, 10, 9},
        BeyondFlashCase{
            "Mismatch", 0x12, ProgrammingOutcome::verifyFailed, {" 2008", errorLine}, 12, 1}),
    [](const auto& info) { return std::string(info.param.name); });

class ZeroedDeviceRunTest : public ProgrammingRunTest {
protected:
    ZeroedDeviceRunTest() : ProgrammingRunTest({}, testing::filledMemory(0x00)) {}
};

TEST_F(ZeroedDeviceRunTest, EraseAnswerJClearsTheWholeDeviceBeforeTheFirstByte) {
    state.eraseAnswer = "J";
    present(0x40, 0x41);

    EXPECT_EQ(run(), ProgrammingOutcome::complete);

    FlashMemory expected = testing::filledMemory(0xFF);
    expected[0x40] = 0x40;
    expected[0x41] = 0x41;
    EXPECT_EQ(port.device->memory(), expected);
}

}  // namespace
}  // namespace pelorin
