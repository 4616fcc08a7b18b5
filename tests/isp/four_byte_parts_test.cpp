#include <gtest/gtest.h>

#include <ostream>

#include "isp/programming_run.h"
#include "isp/simulated_target_run.h"

namespace pelorin {
namespace {

constexpr const char* heading = "      Datei einlesen / Daten bearbeiten ";

const DevicePart& part(const char* name) {
    return *findDevicePart(name);
}

// A programming run of an AT89S52 or AT89S51 on the simulated part the settings name. The
// clock advances 1 us per reading and the time base is 10 readings, so a wait lasts what it
// says: the part's 405 us write cycle and 500 ms erase pass as on a bench.
class FourBytePartRun : public testing::SimulatedTargetRun {
public:
    FourBytePartRun(const DevicePart& chosen, DeviceSettings board,
                    FlashMemory memory = testing::filledMemory(0x00))
        : SimulatedTargetRun(board, memory, chosen) {
        clock.step = 1e-6f;
        state.timeBase = 10.0f;
        state.eraseAnswer = "N";
        state.memoryImage = MemoryImage(chosen.imageCells);
    }

    ProgrammingOutcome run() {
        showHeading();
        return programImage(console, device(state.timeBase), part, state);
    }
    // Through the link given, on a run that knows the target's crystal.
    ProgrammingOutcome runWithCrystal(IspLink& through) {
        showHeading();
        link.useTimeBase(state.timeBase);
        return programImage(console, {through, clock, 12'000'000}, part, state);
    }
    ProgrammingReport runFoundBySignature() {
        showHeading();
        return programChip(console, device(state.timeBase), part, state, PartChoice::bySignature);
    }
    std::string row(int number) const { return testing::rowText(display.last, number); }

    RunState state;

private:
    // As the sequence leaves the screen for the run: the work window, the loading heading.
    void showHeading() {
        console.setTextWindow(8, 24);
        console.clearScreen();
        console.printText(heading);
    }
};

struct RefusalCase {
    const char* name;
    const char* chosen;
    DeviceSettings board;
    const char* eraseAnswer;
    const char* line;
    int resetPulses;
};

class DeviceRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DeviceRefusal, StopsBeforeAnythingIsErasedOrWrittenWithItsLine) {
    FourBytePartRun run(part(GetParam().chosen), GetParam().board);
    run.state.eraseAnswer = GetParam().eraseAnswer;
    run.state.memoryImage.store(0x10, 0x12);

    EXPECT_EQ(run.run(), ProgrammingOutcome::deviceRefused);

    EXPECT_EQ(run.row(8), std::string(heading) + "... programmieren");
    EXPECT_EQ(run.row(9), "");
    EXPECT_EQ(run.row(10), std::string("      ****   ") + GetParam().line + "   ****");
    EXPECT_EQ(run.row(11), "");
    EXPECT_EQ(run.display.last.cursorRow, 11);
    FlashMemory untouched = testing::filledMemory(0x00);
    if (GetParam().board.part == SimulatedPart::at89s51)
        std::fill(untouched.begin() + 0x1000, untouched.end(), 0xFF);
    EXPECT_EQ(run.port.device->memory(), untouched);
    EXPECT_EQ(run.port.resetPulses, GetParam().resetPulses);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceRefusal,
    ::testing::Values(
        RefusalCase{"NoDevice",
                    "at89s52",
                    {.part = SimulatedPart::at89s52, .fault = DeviceFault::absent},
                    "J",
                    "Keine Antwort: Verdrahtung, Versorgung, Quarz pr\x81"
                    "fen",
                    3},
        // The three-byte part does not echo Programming Enable.
        RefusalCase{"DefaultPartOnTheBoard",
                    "at89s51",
                    {.part = SimulatedPart::at89s8252},
                    "J",
                    "Keine Antwort: Verdrahtung, Versorgung, Quarz pr\x81"
                    "fen",
                    3},
        RefusalCase{"S51WhereS52IsChosen",
                    "at89s52",
                    {.part = SimulatedPart::at89s51},
                    "J",
                    "Signatur 1E 51 06: AT89S51 statt AT89S52",
                    1},
        RefusalCase{"S52WhereS51IsChosen",
                    "at89s51",
                    {.part = SimulatedPart::at89s52},
                    "N",
                    "Signatur 1E 52 06: AT89S52 statt AT89S51",
                    1},
        RefusalCase{"LockMode3HidesTheSignatureWithoutErase",
                    "at89s52",
                    {.part = SimulatedPart::at89s52, .fault = DeviceFault::locked, .lockMode = 3},
                    "N",
                    "Baustein gesperrt (Modus 3): Signatur nicht lesbar",
                    1},
        RefusalCase{"LockMode4HidesTheSignatureWithoutErase",
                    "at89s51",
                    {.part = SimulatedPart::at89s51, .fault = DeviceFault::locked, .lockMode = 4},
                    "N",
                    "Baustein gesperrt (Modus 4): Signatur nicht lesbar",
                    1},
        RefusalCase{"LockMode2WithoutErase",
                    "at89s52",
                    {.part = SimulatedPart::at89s52, .fault = DeviceFault::locked},
                    "N",
                    "Baustein gesperrt (Modus 2): nur nach L\x94schen programmierbar",
                    1}),
    [](const auto& info) { return std::string(info.param.name); });

// Passes every frame to the link beneath, and where asked answers Read Lock Bits with all three
// bits programmed (mode 4), as a part that missed bits of the frame may.
class LockBitsMisread : public IspLink {
public:
    LockBitsMisread(IspLink& inner, const DevicePart& part, bool misread)
        : inner_(inner), part_(part), misread_(misread) {}

    LinkAbilities abilities() const override { return inner_.abilities(); }
    void useTimeBase(float timeBase) override { inner_.useTimeBase(timeBase); }
    void enterProgramming() override { inner_.enterProgramming(); }
    void exchange(std::span<FrameExchange> frames) override {
        inner_.exchange(frames);
        for (FrameExchange& frame : frames)
            if (misread_ && frame.sent[0] == part_.readLockBits && !frame.answer.empty())
                frame.answer[0] = static_cast<std::uint8_t>(0x07 << part_.lockBit1AnswerBit);
    }
    void releaseTarget() override { inner_.releaseTarget(); }

private:
    IspLink& inner_;
    const DevicePart& part_;
    bool misread_;
};

struct CrystalHintCase {
    const char* name;
    const char* chosen;
    DeviceSettings board;
    bool lockBitsMisread;
    const char* eraseAnswer;
    const char* line;
    bool hint;
};

void PrintTo(const CrystalHintCase& given, std::ostream* out) {
    *out << given.name;
}

class CrystalHintBelowARefusal : public ::testing::TestWithParam<CrystalHintCase> {};

// With PELORIN_CRYSTAL set, a refusal that misread bits may have caused points at the setting;
// one that names another part does not. Lock bits that the signature belies are misread: the
// device is neither erased nor written, even with the erase asked for.
TEST_P(CrystalHintBelowARefusal, FollowsEveryRefusalButAnotherPartsAndNothingIsErased) {
    FourBytePartRun run(part(GetParam().chosen), GetParam().board);
    run.state.eraseAnswer = GetParam().eraseAnswer;
    run.state.memoryImage.store(0x10, 0x12);
    LockBitsMisread through(run.link, run.part, GetParam().lockBitsMisread);

    EXPECT_EQ(run.runWithCrystal(through), ProgrammingOutcome::deviceRefused);

    EXPECT_EQ(run.row(10), std::string("      ****   ") + GetParam().line + "   ****");
    EXPECT_EQ(run.row(11), GetParam().hint ? "      Quarz zu hoch eingestellt? PELORIN_CRYSTAL=12 "
                                             "pr\x81"
                                             "fen oder weglassen."
                                           : "");
    FlashMemory untouched = testing::filledMemory(0x00);
    if (GetParam().board.part == SimulatedPart::at89s51)
        std::fill(untouched.begin() + 0x1000, untouched.end(), 0xFF);
    EXPECT_EQ(run.port.device->memory(), untouched);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, CrystalHintBelowARefusal,
    ::testing::Values(
        CrystalHintCase{"LockBitsBelieTheSignature",
                        "at89s52",
                        {.part = SimulatedPart::at89s52},
                        true,
                        "J",
                        "Sperrmodus 4 gemeldet, doch Signatur 1E 52 06 lesbar",
                        true},
        CrystalHintCase{"LockMode2",
                        "at89s52",
                        {.part = SimulatedPart::at89s52, .fault = DeviceFault::locked},
                        false,
                        "N",
                        "Baustein gesperrt (Modus 2): nur nach L\x94schen programmierbar",
                        true},
        CrystalHintCase{
            "LockMode3",
            "at89s51",
            {.part = SimulatedPart::at89s51, .fault = DeviceFault::locked, .lockMode = 3},
            false,
            "N",
            "Baustein gesperrt (Modus 3): Signatur nicht lesbar",
            true},
        CrystalHintCase{"AnotherPart",
                        "at89s52",
                        {.part = SimulatedPart::at89s51},
                        false,
                        "J",
                        "Signatur 1E 51 06: AT89S51 statt AT89S52",
                        false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FourBytePartRun, EraseClearsLockMode2AndTheBytesFollow) {
    FourBytePartRun run(part("at89s52"),
                        {.part = SimulatedPart::at89s52, .fault = DeviceFault::locked});
    run.state.eraseAnswer = "J";
    run.state.memoryImage.store(0x1FFF, 0x5A);

    EXPECT_EQ(run.run(), ProgrammingOutcome::complete);

    EXPECT_EQ(run.row(10), " 1FFF 5A");
    FlashMemory expected = testing::filledMemory(0xFF);
    expected[0x1FFF] = 0x5A;
    EXPECT_EQ(run.port.device->memory(), expected);
}

// Lock modes 3 and 4 hide the signature until Chip Erase clears them: with the erase asked for,
// the part is erased first and then known by its signature. The byte at 0FFFh is in both
// parts' memory, so a write to the wrong part would show in it.
struct HiddenSignatureCase {
    const char* name;
    const char* chosen;
    DeviceSettings board;
    float timeBase;
    ProgrammingOutcome outcome;
    const char* row10;
    std::uint8_t byteAt0FFF;
};

class HiddenSignatureWithErase : public ::testing::TestWithParam<HiddenSignatureCase> {};

TEST_P(HiddenSignatureWithErase, ErasesThenChecksTheSignatureBeforeAnyWrite) {
    FourBytePartRun run(part(GetParam().chosen), GetParam().board);
    run.state.timeBase = GetParam().timeBase;
    run.state.eraseAnswer = "J";
    run.state.memoryImage.store(0x0FFF, 0x5A);

    EXPECT_EQ(run.run(), GetParam().outcome);

    EXPECT_EQ(run.row(10), GetParam().row10);
    FlashMemory expected = testing::filledMemory(0xFF);
    expected[0x0FFF] = GetParam().byteAt0FFF;
    EXPECT_EQ(run.port.device->memory(), expected);
    EXPECT_EQ(run.port.device->lockBits(), LockBits{}) << "the erase cleared them";
    EXPECT_EQ(run.port.resetPulses, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, HiddenSignatureWithErase,
    ::testing::Values(
        HiddenSignatureCase{
            "S52InMode3",
            "at89s52",
            {.part = SimulatedPart::at89s52, .fault = DeviceFault::locked, .lockMode = 3},
            10.0f,
            ProgrammingOutcome::complete,
            " FFF  5A",
            0x5A},
        // Every time-base wait is a clock reading or two: a signature read while the part
        // still erases would answer 00 00 00.
        HiddenSignatureCase{
            "S51InMode4WithATimeBaseFarTooSmall",
            "at89s51",
            {.part = SimulatedPart::at89s51, .fault = DeviceFault::locked, .lockMode = 4},
            0.01f,
            ProgrammingOutcome::complete,
            " FFF  5A",
            0x5A},
        HiddenSignatureCase{
            "S51InMode3WhereS52IsChosen",
            "at89s52",
            {.part = SimulatedPart::at89s51, .fault = DeviceFault::locked, .lockMode = 3},
            10.0f,
            ProgrammingOutcome::deviceRefused,
            "      ****   Signatur 1E 51 06: AT89S51 statt AT89S52   ****",
            0xFF}),
    [](const auto& info) { return std::string(info.param.name); });

// Found by the signature, the AT89S52 was the probe's guess while the lock hid it: after the
// erase the signature names the part, when its memory holds the image; else the guess stands
// and is refused, the image never cut down to the smaller part.
TEST(FourBytePartRun, AGuessedPartGivesWayToTheOneTheEraseUncoversWhereTheImageFits) {
    for (const bool imageFits : {true, false}) {
        SCOPED_TRACE(imageFits);
        FourBytePartRun run(
            part("at89s52"),
            {.part = SimulatedPart::at89s51, .fault = DeviceFault::locked, .lockMode = 3});
        run.state.eraseAnswer = "J";
        run.state.memoryImage.store(0x0FFF, 0x5A);
        if (!imageFits) run.state.memoryImage.store(0x1000, 0x5A);

        const ProgrammingReport report = run.runFoundBySignature();

        EXPECT_EQ(report.part->name, imageFits ? "at89s51" : "at89s52");
        EXPECT_EQ(report.outcome,
                  imageFits ? ProgrammingOutcome::complete : ProgrammingOutcome::deviceRefused);
        EXPECT_EQ(run.row(10),
                  imageFits ? " FFF  5A"
                            : "      ****   Signatur 1E 51 06: AT89S51 statt AT89S52   ****");
        EXPECT_EQ(run.port.device->memory()[0x0FFF], imageFits ? 0x5A : 0xFF);
    }
}

// A time base far too small makes every time-base wait a clock reading or two; the erase,
// 500 ms on the part, is still waited out on the clock, or the first write would be lost.
TEST(FourBytePartRun, EraseWaitOutlastsTheEraseWhateverTheTimeBase) {
    FourBytePartRun run(part("at89s51"), {.part = SimulatedPart::at89s51, .writeTimeNs = 0});
    run.state.timeBase = 0.01f;
    run.state.eraseAnswer = "J";
    run.state.memoryImage.store(0x0000, 0x02);

    EXPECT_EQ(run.run(), ProgrammingOutcome::complete);

    EXPECT_EQ(run.port.device->memory()[0], 0x02);
    EXPECT_GT(run.clock.now, 0.625f);
}

// The image holds no cell above the part's memory. An image that did would reach the S51's
// cells from 0 again: the part ignores address bit 12. (F7h at 0 keeps every bit of 75h, as a
// write only clears bits.)
TEST(FourBytePartRun, AnS51ImageLargerThanItsMemoryWouldOverwriteLowMemory) {
    DevicePart tooLarge = part("at89s51");
    tooLarge.imageCells = 8192;
    FourBytePartRun run(tooLarge, {.part = SimulatedPart::at89s51, .writeTimeNs = 0},
                        testing::filledMemory(0xFF));
    run.state.memoryImage.store(0x0000, 0xF7);
    run.state.memoryImage.store(0x1000, 0x75);

    run.run();

    EXPECT_EQ(run.port.device->memory()[0], 0x75);
    EXPECT_EQ(part("at89s51").imageCells, 4096);
}

}  // namespace
}  // namespace pelorin
