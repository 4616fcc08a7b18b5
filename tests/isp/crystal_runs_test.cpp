#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "isp/crystal_timing.h"
#include "isp/reading_run.h"
#include "isp/simulated_target_run.h"

namespace pelorin {
namespace {

const DevicePart& part(const char* name) {
    return *findDevicePart(name);
}

// Notes every frame on its way to the link beneath, and can deny it long answers.
class FrameLog : public IspLink {
public:
    explicit FrameLog(IspLink& inner) : inner_(inner) {}

    LinkAbilities abilities() const override {
        LinkAbilities abilities = inner_.abilities();
        abilities.longAnswers = longAnswers;
        return abilities;
    }
    void useTimeBase(float timeBase) override { inner_.useTimeBase(timeBase); }
    void useCrystalPace(const CrystalPace& pace) override { inner_.useCrystalPace(pace); }
    void enterProgramming() override { inner_.enterProgramming(); }
    void exchange(std::span<FrameExchange> frames) override {
        for (const FrameExchange& frame : frames)
            logged.push_back({{frame.sent.begin(), frame.sent.end()},
                              frame.answer.size(),
                              frame.waitAfterUnits});
        inner_.exchange(frames);
    }
    void releaseTarget() override { inner_.releaseTarget(); }

    struct Frame {
        std::vector<std::int16_t> sent;
        std::size_t answerBytes;
        float waitAfterUnits;
    };
    std::vector<Frame> logged;
    bool longAnswers = true;

private:
    IspLink& inner_;
};

// The chosen part's simulated device on the bit-bang link at the pace of a 12 MHz crystal,
// every frame logged. The clock advances 1 us a reading, so a phase lasts 1 us.
class CrystalRun : public testing::SimulatedTargetRun {
public:
    CrystalRun(const DevicePart& chosen, const FlashMemory& memory,
               std::optional<std::uint32_t> crystalHz = 12'000'000)
        : SimulatedTargetRun({.part = simulatedPartNamed(chosen.name).value()}, memory, chosen),
          crystalHz_(crystalHz) {
        clock.step = 1e-6f;
        link.useTimeBase(10.0f);
        if (crystalHz) {
            const CrystalTiming timing = crystalTiming(chosen, *crystalHz);
            link.useCrystalPace({.sckPhaseNs = timing.sckPhaseNs, .settleNs = timing.settleNs});
        }
    }

    DeviceLink device() { return {log, clock, crystalHz_}; }

    // The frames logged with a page's answer.
    std::vector<FrameLog::Frame> pageReads() const {
        std::vector<FrameLog::Frame> frames;
        for (const FrameLog::Frame& frame : log.logged)
            if (frame.answerBytes == codePageSize) frames.push_back(frame);
        return frames;
    }

    // The frames logged that are one of these, the answer's byte counted as a 0 sent.
    std::size_t framesLike(const std::vector<Frame>& like) const {
        std::set<std::vector<std::int16_t>> wholes;
        for (const Frame& frame : like)
            wholes.insert({frame.bytes.begin(), frame.bytes.begin() + frame.length});
        std::size_t count = 0;
        for (const FrameLog::Frame& frame : log.logged) {
            std::vector<std::int16_t> whole = frame.sent;
            whole.resize(whole.size() + frame.answerBytes, 0);
            count += wholes.contains(whole) ? 1 : 0;
        }
        return count;
    }
    std::size_t byteReads() const {
        std::vector<Frame> reads;
        for (int address = 0; address < part.memorySize; ++address)
            reads.push_back(readCodeFrame(part, static_cast<std::uint16_t>(address)));
        return framesLike(reads);
    }

    FrameLog log{link};

private:
    std::optional<std::uint32_t> crystalHz_;
};

FlashMemory patternedMemory() {
    FlashMemory memory;
    for (int address = 0; address < flashSize; ++address)
        memory[address] = static_cast<std::uint8_t>(address * 5 + address / 256);
    return memory;
}

struct ReadCase {
    const char* name;
    const char* part;
    bool longAnswers;
    std::size_t pageReads;
    std::size_t byteReads;
};

class WholeMemoryRead : public ::testing::TestWithParam<ReadCase> {};

// In pages of 256 bytes (30h and the page) where the part and the link can, else byte by byte;
// the same memory either way.
TEST_P(WholeMemoryRead, GoesInPagesWhereThePartAndTheLinkCan) {
    const DevicePart& chosen = part(GetParam().part);
    const FlashMemory memory = patternedMemory();
    CrystalRun run(chosen, memory);
    run.log.longAnswers = GetParam().longAnswers;

    const auto read = readDevice(run.console, run.device(), chosen);

    ASSERT_TRUE(read);
    EXPECT_EQ(*read, std::vector<std::uint8_t>(memory.begin(), memory.begin() + chosen.memorySize));
    const auto pages = run.pageReads();
    ASSERT_EQ(pages.size(), GetParam().pageReads);
    for (std::size_t page = 0; page < pages.size(); ++page) {
        EXPECT_EQ(pages[page].sent,
                  (std::vector<std::int16_t>{0x30, static_cast<std::int16_t>(page)}));
        EXPECT_EQ(pages[page].answerBytes, 256u);
    }
    EXPECT_EQ(run.byteReads(), GetParam().byteReads);
}

INSTANTIATE_TEST_SUITE_P(Parts, WholeMemoryRead,
                         ::testing::Values(ReadCase{"S52InPages", "at89s52", true, 32, 0},
                                           ReadCase{"S51InPages", "at89s51", true, 16, 0},
                                           ReadCase{"S52OnALinkWithoutLongAnswers", "at89s52",
                                                    false, 0, 8192},
                                           // The AT89S8252 has no page mode.
                                           ReadCase{"S8252ByteByByte", "at89s8252", true, 0, 8192}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageReads, AComparisonReadsOnlyThePagesThatHoldTheFilesBytes) {
    const DevicePart& s52 = part("at89s52");
    const FlashMemory memory = patternedMemory();
    CrystalRun run(s52, memory);
    RunState state;
    state.memoryImage = MemoryImage(s52.imageCells);
    for (const std::uint16_t address : {0x0010, 0x00FF, 0x1234, 0x1235})
        state.memoryImage.store(address, memory[address]);

    EXPECT_EQ(compareImage(run.console, run.device(), s52, state), ComparisonOutcome::equal);
    const auto pages = run.pageReads();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].sent[1], 0x00);
    EXPECT_EQ(pages[1].sent[1], 0x12);
}

struct WriteWaitCase {
    const char* name;
    const char* part;
    std::optional<std::uint32_t> crystalHz;
    float waitAfterUnits;
};

class WriteCycleWait : public ::testing::TestWithParam<WriteWaitCase> {};

// 64 tCLCL + 400 us and a twentieth on the AT89S52 with a crystal, the table's 500 us without;
// none on the AT89S8252, whose read-back polls.
TEST_P(WriteCycleWait, FollowsTheWriteFrame) {
    const DevicePart& chosen = part(GetParam().part);
    CrystalRun run(chosen, erasedFlash(), GetParam().crystalHz);
    ASSERT_EQ(enterProgrammingMode(run.device(), chosen).outcome, EntryOutcome::ready);

    EXPECT_EQ(writeVerifyByte(run.device(), chosen, 0x0123, 0x5A), VerifyOutcome::verified);
    const Frame write = writeCodeFrame(chosen, 0x0123, 0x5A);
    const auto written = std::find_if(
        run.log.logged.begin(), run.log.logged.end(), [&write](const FrameLog::Frame& frame) {
            return frame.sent == std::vector<std::int16_t>(write.bytes.begin(),
                                                           write.bytes.begin() + write.length);
        });
    ASSERT_NE(written, run.log.logged.end());
    EXPECT_FLOAT_EQ(written->waitAfterUnits, GetParam().waitAfterUnits);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, WriteCycleWait,
    ::testing::Values(WriteWaitCase{"S52At12MHz", "at89s52", 12'000'000, 42.56f},
                      WriteWaitCase{"S52At3MHz", "at89s52", 3'000'000, 44.24f},
                      WriteWaitCase{"S52WithoutACrystal", "at89s52", std::nullopt, 50.0f},
                      WriteWaitCase{"S8252At24MHz", "at89s8252", 24'000'000, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelorin
