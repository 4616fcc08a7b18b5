#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "end_to_end/program_run.h"
#include "end_to_end/programmed_memory.h"
#include "end_to_end/traced_frames.h"
#include "fakes/file_bytes.h"
#include "image/hex_image.h"
#include "links/sim/flash_memory_file.h"

namespace pelorin {
namespace {

using testing::deviceSettings;
using testing::Environment;
using testing::erasedAndProgrammed;
using testing::imageOfHexFile;
using testing::runPiped;
using testing::sourceFileBytes;
using testing::TracedLines;

constexpr std::uint64_t nanosecondsPerTick = 100;

struct RefusedCrystal {
    const char* name;
    const char* part;
    const char* crystal;
    std::string errors;
};

class RefusedCrystalEndToEnd : public ::testing::TestWithParam<RefusedCrystal> {};

// Before anything opens: not even the memory file is created.
TEST_P(RefusedCrystalEndToEnd, EndsTheRunBeforeAnythingOpens) {
    testing::RunDirectory directory;
    const auto run = runPiped(directory, {"blinker"}, "",
                              deviceSettings(directory, {{"PELORIN_DEVICE", GetParam().part},
                                                         {"PELORIN_CRYSTAL", GetParam().crystal}}));

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, GetParam().errors);
    EXPECT_FALSE(directory.holds("flash.hex"));
}

std::string notANumber(const std::string& value) {
    return "pelorin: PELORIN_CRYSTAL=" + value +
           " ist ung\u00FCltig.\npelorin: M\u00F6gliche Werte: der Quarz des Zielsystems in MHz, "
           "mit Dezimalpunkt und ohne Einheit: 11.0592, 12, 24.\n";
}

std::string outOfRange(const std::string& value, const std::string& part,
                       const std::string& range) {
    return "pelorin: PELORIN_CRYSTAL=" + value + " ist f\u00FCr den " + part +
           " ung\u00FCltig.\npelorin: M\u00F6gliche Werte: " + range +
           " (MHz), der Quarz der Zielplatine; ohne die Einstellung gilt die Zeitbasis.\n";
}

INSTANTIATE_TEST_SUITE_P(
    Values, RefusedCrystalEndToEnd,
    ::testing::Values(
        RefusedCrystal{"Zero", "at89s52", "0", notANumber("0")},
        RefusedCrystal{"Negative", "at89s52", "-12", notANumber("-12")},
        RefusedCrystal{"Comma", "at89s52", "11,0592", notANumber("11,0592")},
        RefusedCrystal{"Unit", "at89s51", "12MHz", notANumber("12MHz")},
        RefusedCrystal{"AboveTheS52", "at89s52", "40", outOfRange("40", "AT89S52", "3 bis 33")},
        RefusedCrystal{"BelowTheS51", "at89s51", "2.4576",
                       outOfRange("2.4576", "AT89S51", "3 bis 33")},
        RefusedCrystal{"AboveTheDefaultPart", "", "33", outOfRange("33", "AT89S8252", "bis 24")}),
    [](const auto& info) { return std::string(info.param.name); });

// A memory whose bytes differ from page to page and within each.
FlashMemory patternedMemory() {
    FlashMemory memory;
    for (int address = 0; address < flashSize; ++address)
        memory[address] = static_cast<std::uint8_t>(address * 7 + address / 256 + 3);
    return memory;
}

// The AT89S52 on the simulated board, its crystal the programmer's, the lines traced.
Environment tracedS52(const testing::RunDirectory& directory, const char* crystal) {
    return deviceSettings(directory, {{"PELORIN_DEVICE", "at89s52"},
                                      {"PELORIN_CRYSTAL", crystal},
                                      {"PELORIN_TRACE", "trace.vcd"}});
}

struct ClockCase {
    const char* crystal;
    double crystalHz;
};

class ClockOnTheTrace : public ::testing::TestWithParam<ClockCase> {};

// SCK high and low at least 8 tCLCL, as short as the margin makes them, and the wait after each
// write 64 tCLCL + 400 us with its margin: what the part allows, not the time base's 10 us.
TEST_P(ClockOnTheTrace, FollowsThePartsLimitsOnItsCrystal) {
    testing::RunDirectory directory;
    directory.write("flash.hex", flashToHex(erasedFlash()));
    const auto run =
        runPiped(directory, {"blinker"}, "nn", tracedS52(directory, GetParam().crystal));
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_EQ(flashFromHex(directory.read("flash.hex")),
              erasedAndProgrammed(imageOfHexFile(sourceFileBytes("examples/blinker.hex"))));

    const TracedLines trace(directory.read("trace.vcd"));
    const double periodNs = 1e9 / GetParam().crystalHz;
    const double limitNs = 8 * periodNs;
    const double phaseNs = limitNs * 1.25;
    // To the trace's resolution: a change may be stamped a tick late.
    std::uint64_t shortestTicks = UINT64_MAX;
    for (const TracedLines::Phase& phase : trace.phases()) {
        EXPECT_GE(static_cast<double>((phase.ticks + 1) * nanosecondsPerTick), limitNs)
            << (phase.high ? "high" : "low") << " at tick " << phase.startTick;
        shortestTicks = std::min(shortestTicks, phase.ticks);
    }
    EXPECT_LE(static_cast<double>(shortestTicks * nanosecondsPerTick), phaseNs + 2000);

    // From the end of each write frame to the read frame's first rising edge.
    const double writeWaitNs = (64 * periodNs + 400'000) * 1.05;
    std::uint64_t shortestWaitTicks = UINT64_MAX;
    const std::vector<TracedLines::Byte>& frames = trace.sessions().back();
    for (std::size_t index = 0; index + 4 < frames.size(); index += 4) {
        if (frames[index].sent != 0x40) continue;
        const auto after = std::find_if(trace.phases().begin(), trace.phases().end(),
                                        [&](const TracedLines::Phase& phase) {
                                            return phase.startTick >= frames[index + 3].endTick;
                                        });
        ASSERT_NE(after, trace.phases().end());
        shortestWaitTicks = std::min(shortestWaitTicks, after->ticks);
    }
    ASSERT_NE(shortestWaitTicks, UINT64_MAX) << "no write frame";
    EXPECT_GE(static_cast<double>((shortestWaitTicks + 1) * nanosecondsPerTick), writeWaitNs);
    EXPECT_LT(static_cast<double>(shortestWaitTicks * nanosecondsPerTick), writeWaitNs + 20'000);
}

INSTANTIATE_TEST_SUITE_P(Crystals, ClockOnTheTrace,
                         ::testing::Values(ClockCase{"3", 3e6}, ClockCase{"12", 12e6},
                                           ClockCase{"24", 24e6}, ClockCase{"33", 33e6}),
                         [](const auto& info) { return std::string(info.param.crystal); });

// The page frames of the last session on the trace: 30h, the page, then its 256 bytes.
std::vector<std::pair<int, std::vector<std::uint8_t>>> pagesRead(const TracedLines& trace) {
    std::vector<std::pair<int, std::vector<std::uint8_t>>> pages;
    const std::vector<TracedLines::Byte>& bytes = trace.sessions().back();
    for (std::size_t index = 0; index < bytes.size();) {
        if (bytes[index].sent != 0x30) {
            index += 4;
            continue;
        }
        std::vector<std::uint8_t> page;
        for (std::size_t byte = index + 2; byte < std::min(index + 258, bytes.size()); ++byte)
            page.push_back(bytes[byte].answered);
        pages.emplace_back(bytes[index + 1].sent, page);
        index += 258;
    }
    return pages;
}

std::vector<std::uint8_t> pageOf(const FlashMemory& memory, int page) {
    return {memory.begin() + page * 256, memory.begin() + page * 256 + 256};
}

struct PageCase {
    const char* name;
    Environment settings;
};

class PageReadsOnTheTrace : public ::testing::TestWithParam<PageCase> {};

// At any clock: with the crystal's and with the time base's phases.
TEST_P(PageReadsOnTheTrace, CarryTheWholeMemoryIntoTheFile) {
    testing::RunDirectory directory;
    const FlashMemory memory = patternedMemory();
    directory.write("flash.hex", flashToHex(memory));
    Environment settings = deviceSettings(directory, GetParam().settings);
    settings["PELORIN_DEVICE"] = "at89s52";
    settings["PELORIN_TRACE"] = "trace.vcd";
    const auto run = runPiped(directory, {"--read=backup.hex"}, "n", settings);
    ASSERT_EQ(run.status, 0) << run.output << run.errors;

    const auto pages = pagesRead(TracedLines(directory.read("trace.vcd")));
    ASSERT_EQ(pages.size(), 32u);
    for (int page = 0; page < 32; ++page) {
        EXPECT_EQ(pages[page].first, page);
        EXPECT_EQ(pages[page].second, pageOf(memory, page)) << "page " << page;
    }
    EXPECT_EQ(flashFromHex(directory.read("backup.hex")), memory);
}

INSTANTIATE_TEST_SUITE_P(Clocks, PageReadsOnTheTrace,
                         ::testing::Values(PageCase{"Crystal12MHz", {{"PELORIN_CRYSTAL", "12"}}},
                                           PageCase{"TimeBase", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the pages that hold the file's bytes are read, and a difference shows as it always did.
TEST(PageReadsEndToEnd, VerifyComparesThePagesOfTheFile) {
    testing::RunDirectory directory;
    const std::string hex = sourceFileBytes("examples/blinker.hex");
    FlashMemory memory = erasedAndProgrammed(imageOfHexFile(hex));
    directory.write("flash.hex", flashToHex(memory));
    const auto equal =
        runPiped(directory, {"--verify", "blinker"}, "n", tracedS52(directory, "12"));
    EXPECT_EQ(equal.status, 0) << equal.output << equal.errors;
    const auto pages = pagesRead(TracedLines(directory.read("trace.vcd")));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].second, pageOf(memory, 0));

    memory[0x0034] ^= 0x01;
    directory.write("flash.hex", flashToHex(memory));
    const auto different =
        runPiped(directory, {"--verify", "blinker"}, "n", tracedS52(directory, "12"));
    EXPECT_EQ(different.status, 2);
    EXPECT_NE(different.output.find("Unterschied bei 0034"), std::string::npos) << different.output;
}

struct TooHighCase {
    const char* name;
    const char* part;
    std::vector<std::string> arguments;
    const char* failure;
};

class TooHighCrystal : public ::testing::TestWithParam<TooHighCase> {};

// The board's part runs on 3 MHz, the setting says 24: the phases are an eighth of what it
// needs (more than any driver's own time, even a sanitized build's), it takes no bit, and the
// first answer that counts shows it. Nothing is written.
TEST_P(TooHighCrystal, IsCaughtByTheFirstAnswerWithAHintAtTheSetting) {
    testing::RunDirectory directory;
    directory.write("flash.hex", flashToHex(erasedFlash()));
    const auto run = runPiped(directory, GetParam().arguments, "nn",
                              deviceSettings(directory, {{"PELORIN_DEVICE", GetParam().part},
                                                         {"PELORIN_CRYSTAL", "24"},
                                                         {"PELORIN_SIM_CRYSTAL", "3"}}));
    EXPECT_EQ(run.status, 2) << run.output << run.errors;
    const std::string hint =
        "      Quarz zu hoch eingestellt? PELORIN_CRYSTAL=24 pr\u00FCfen oder "
        "weglassen.\n";
    EXPECT_NE(run.output.find(std::string(GetParam().failure) + "\n" + hint), std::string::npos)
        << run.output;
    EXPECT_EQ(flashFromHex(directory.read("flash.hex")), erasedFlash());
}

INSTANTIATE_TEST_SUITE_P(
    Parts, TooHighCrystal,
    ::testing::Values(
        TooHighCase{
            "S8252ReadBack", "at89s8252", {"blinker"}, "      ****   Programmierfehler!   ****"},
        // The part answers nothing, which reads as FF.
        TooHighCase{"S8252Verify",
                    "at89s8252",
                    {"--verify", "blinker"},
                    "      ****   Unterschied bei 0000: Baustein FF, Datei 02   ****"},
        TooHighCase{"S52Echo",
                    "at89s52",
                    {"blinker"},
                    "      ****   Keine Antwort: Verdrahtung, Versorgung, Quarz pr\u00FCfen   "
                    "****"}),
    [](const auto& info) { return std::string(info.param.name); });

// A lock may be what it says or misread bits: with the crystal set, the refusal points at it.
TEST(TooHighCrystal, ALockRefusalGetsTheHintToo) {
    testing::RunDirectory directory;
    directory.write("flash.hex", flashToHex(erasedFlash()));
    const auto run = runPiped(directory, {"blinker"}, "nn",
                              deviceSettings(directory, {{"PELORIN_DEVICE", "at89s52"},
                                                         {"PELORIN_CRYSTAL", "12"},
                                                         {"PELORIN_SIM_FAULT", "locked=3"}}));
    EXPECT_EQ(run.status, 2) << run.output << run.errors;
    EXPECT_NE(run.output.find("Baustein gesperrt (Modus 3): Signatur nicht lesbar   ****\n"
                              "      Quarz zu hoch eingestellt? PELORIN_CRYSTAL=12 pr\u00FCfen"),
              std::string::npos)
        << run.output;
}

// Row 2 says which clock the run uses; without the setting it stays blank.
TEST(CrystalOnTheScreen, RowTwoNamesTheCrystalThePhaseAndTheWriteWait) {
    testing::RunDirectory directory;
    directory.write("flash.hex", flashToHex(erasedFlash()));
    const auto run = runPiped(
        directory, {"blinker"}, "nn",
        deviceSettings(directory, {{"PELORIN_DEVICE", "at89s52"}, {"PELORIN_CRYSTAL", "11.0592"}}));
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_TRUE(run.output.starts_with(
        "     Baustein AT89S52\n"
        "     Quarz 11.0592 MHz (PELORIN_CRYSTAL): SCK-Phase 905 ns, Schreiben 427 \u00B5s\n"))
        << run.output;
}

}  // namespace
}  // namespace pelorin
