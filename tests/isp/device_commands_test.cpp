#include "isp/device_commands.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "fakes/fake_clock.h"
#include "fakes/recording_link.h"

namespace pelorin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::SeenFrame;

// A scripted clock that notes how many frames the link had been handed at each reading of the
// time of day, so a test sees where the device commands wait on it.
class FrameCountingClock : public testing::ScriptedClock {
public:
    explicit FrameCountingClock(const testing::RecordingLink& link) : link_(link) {}
    float clockSeconds() override {
        framesBeforeReading.push_back(link_.frames.size());
        return ScriptedClock::clockSeconds();
    }
    // Readings after frame number index (from 0) and before the next.
    int readingsAfterFrame(std::size_t index) const {
        int readings = 0;
        for (const std::size_t before : framesBeforeReading) readings += before == index + 1;
        return readings;
    }
    std::vector<std::size_t> framesBeforeReading;

private:
    const testing::RecordingLink& link_;
};

// The device commands on a frame-level recording link: each frame with an answer gets the next
// byte of answers (then idleAnswer), and every frame is kept with its wait.
class DeviceCommandsTest : public ::testing::Test {
protected:
    explicit DeviceCommandsTest(float clockStep = 0.0f, float clockStart = 0.0f) {
        clock.step = clockStep;
        clock.now = clockStart;
        link.answer = [this](std::span<const std::uint8_t>, std::span<std::uint8_t> answer) {
            for (std::uint8_t& byte : answer) {
                byte = answers.empty() ? idleAnswer : answers.front();
                if (!answers.empty()) answers.pop_front();
            }
        };
    }

    DeviceLink device() { return {link, clock}; }

    static SeenFrame sent(Bytes bytes, float waitAfterUnits = 0.0f) {
        return {std::move(bytes), 0, waitAfterUnits};
    }
    static SeenFrame answered(Bytes bytes, float waitAfterUnits = 0.0f) {
        return {std::move(bytes), 1, waitAfterUnits};
    }

    testing::RecordingLink link;
    FrameCountingClock clock{link};
    std::deque<std::uint8_t> answers;
    std::uint8_t idleAnswer = 0x00;
    const DevicePart& s8252 = defaultDevicePart();
    const DevicePart& s52 = *findDevicePart("at89s52");
};

struct EraseCase {
    const char* answer;
    bool erases;
};

class EnterProgrammingMode : public DeviceCommandsTest,
                             public ::testing::WithParamInterface<EraseCase> {};

// The default part echoes nothing: Programming Enable once, followed by 100 ms; Chip Erase
// followed by its 500 ms, timed by the link alone, as the part gives no longest erase time.
TEST_P(EnterProgrammingMode, EnablesOnceAndErasesOnlyForExactlyJ) {
    EXPECT_EQ(enterProgrammingMode(device(), s8252).outcome, EntryOutcome::ready);
    EXPECT_EQ(eraseAsked(GetParam().answer), GetParam().erases);
    if (eraseAsked(GetParam().answer)) eraseDevice(device(), s8252);

    std::vector<SeenFrame> expected{sent({0xAC, 0x53, 0x00}, 10000.0f)};
    if (GetParam().erases) expected.push_back(sent({0xAC, 0x04, 0x00}, 50000.0f));
    EXPECT_EQ(link.frames, expected);
    EXPECT_EQ(link.entries, 1);
    EXPECT_TRUE(clock.framesBeforeReading.empty());
}

INSTANTIATE_TEST_SUITE_P(EraseAnswers, EnterProgrammingMode,
                         ::testing::Values(EraseCase{"J", true}, EraseCase{"N", false},
                                           EraseCase{"j", false}, EraseCase{"JA", false},
                                           EraseCase{"J ", false}, EraseCase{"", false}));

struct VerifiedByteCase {
    std::uint16_t address;
    std::uint8_t value;
    Bytes write;  // the write frame
    Bytes read;   // the read frame's bytes before its answer
};

class WriteVerifyByteAtOnce : public DeviceCommandsTest,
                              public ::testing::WithParamInterface<VerifiedByteCase> {};

TEST_P(WriteVerifyByteAtOnce, CostsOneReadFrame) {
    answers = {GetParam().value};

    EXPECT_EQ(writeVerifyByte(device(), s8252, GetParam().address, GetParam().value),
              VerifyOutcome::verified);

    EXPECT_EQ(link.frames,
              (std::vector<SeenFrame>{sent(GetParam().write), answered(GetParam().read)}));
    // The time of day is read for the deadline and after the matching read frame.
    EXPECT_EQ(clock.framesBeforeReading, (std::vector<std::size_t>{1, 2}));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, WriteVerifyByteAtOnce,
    ::testing::Values(VerifiedByteCase{0, 0x05, {0x02, 0x00, 0x05}, {0x01, 0x00}},
                      VerifiedByteCase{0x934, 0x00, {0x4A, 0x34, 0x00}, {0x49, 0x34}},
                      VerifiedByteCase{0x1FFF, 0x0A, {0xFA, 0xFF, 0x0A}, {0xF9, 0xFF}},
                      VerifiedByteCase{0x01A0, 0xFF, {0x0A, 0xA0, 0xFF}, {0x09, 0xA0}},
                      // Past the memory the command byte goes out as eight 0 bits.
                      VerifiedByteCase{8200, 0x3C, {0x00, 0x08, 0x3C}, {0x00, 0x08}}));

struct WindowCase {
    const char* name;
    float clockStart;
};

// Each reading of the time of day advances 0.6 s: the check after the second read frame is
// the first past the one-second window, so the third read, sent after it, decides.
class VerifyWindow : public DeviceCommandsTest, public ::testing::WithParamInterface<WindowCase> {
protected:
    VerifyWindow() : DeviceCommandsTest(0.6f, GetParam().clockStart) {}
    std::size_t readFrames() const { return link.frames.size() - 1; }
};

TEST_P(VerifyWindow, EndsAfterOneSecondNotVerified) {
    EXPECT_EQ(writeVerifyByte(device(), s8252, 0x10, 0x5A), VerifyOutcome::notVerified);
    EXPECT_EQ(readFrames(), 3u);
}

TEST_P(VerifyWindow, CountsAMatchOnThePassThatAlsoPassedTheDeadline) {
    answers = {0xDA, 0x5A};
    EXPECT_EQ(writeVerifyByte(device(), s8252, 0x10, 0x5A), VerifyOutcome::verified);
    EXPECT_EQ(readFrames(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Clocks, VerifyWindow,
                         ::testing::Values(WindowCase{"Daytime", 1000.0f},
                                           WindowCase{"AcrossMidnight", 86399.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The four-byte parts echo Programming Enable; the answers in order for the whole entry.
class FourByteEntry : public DeviceCommandsTest {
protected:
    FourByteEntry() : DeviceCommandsTest(0.001f) {}
};

TEST_F(FourByteEntry, RetriesTheEchoAfterAFreshResetThenReadsLockBitsAndSignature) {
    answers = {0xFF, 0x69, 0x00, 0x1E, 0x52, 0x06};

    const DeviceEntry entry = enterProgrammingMode(device(), s52);
    eraseDevice(device(), s52);

    EXPECT_EQ(entry.outcome, EntryOutcome::ready);
    EXPECT_EQ(entry.lockMode, 1);
    EXPECT_EQ(link.entries, 2);
    EXPECT_EQ(link.entryFrameIndex, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(link.frames, (std::vector<SeenFrame>{
                               answered({0xAC, 0x53, 0x00}, 10000.0f),
                               answered({0xAC, 0x53, 0x00}, 10000.0f),
                               answered({0x24, 0x00, 0x00}),
                               answered({0x28, 0x00, 0x00}),
                               answered({0x28, 0x01, 0x00}),
                               answered({0x28, 0x02, 0x00}),
                               sent({0xAC, 0x80, 0x00, 0x00}),
                           }));
    // The erase is waited for on the clock: 1 ms a reading, 625 of them at least.
    EXPECT_GE(clock.readingsAfterFrame(link.frames.size() - 1), 625);
}

TEST_F(FourByteEntry, GivesUpAfterThreeTriesWithoutEcho) {
    idleAnswer = 0xFF;  // MISO high

    EXPECT_EQ(enterProgrammingMode(device(), s52).outcome, EntryOutcome::noAnswer);

    EXPECT_EQ(link.entries, 3);
    EXPECT_EQ(link.frames.size(), 3u);
}

TEST_F(FourByteEntry, ReportsTheSignatureItRead) {
    answers = {0x69, 0x00, 0x1E, 0x51, 0x06};

    const DeviceEntry entry = enterProgrammingMode(device(), s52);

    EXPECT_EQ(entry.outcome, EntryOutcome::wrongSignature);
    EXPECT_EQ(entry.signature, (std::array<std::uint8_t, 3>{0x1E, 0x51, 0x06}));
    EXPECT_EQ(link.frames.size(), 5u);
}

// The write frame is followed by 500 us = 50 units; the verify window's reading of the time of
// day comes before the read-back.
TEST_F(DeviceCommandsTest, FourBytePartWaitsItsWriteCycleBeforeTheReadBack) {
    answers = {0x5A};

    EXPECT_EQ(writeVerifyByte(device(), s52, 0x934, 0x5A), VerifyOutcome::verified);

    EXPECT_EQ(link.frames, (std::vector<SeenFrame>{sent({0x40, 0x09, 0x34, 0x5A}, 50.0f),
                                                   answered({0x20, 0x09, 0x34})}));
    EXPECT_EQ(clock.readingsAfterFrame(0), 1);
}

// A write of FF clears no bit, and a busy part's read-back of FF could pass for it: the byte
// is read once instead, right away.
TEST_F(DeviceCommandsTest, FourBytePartReadsAnFFOnceInsteadOfWritingIt) {
    EXPECT_EQ(writeVerifyByte(device(), s52, 0x934, 0xFF), VerifyOutcome::notVerified);
    EXPECT_EQ(link.frames, (std::vector<SeenFrame>{answered({0x20, 0x09, 0x34})}));
}

// The run was held (SIGSTOP, a loaded machine) for two seconds right after its first read-back,
// which the part answered while its write still ran: the read that decides comes after the
// hold, and the byte stands by then.
TEST_F(DeviceCommandsTest, AReadAfterTheWindowDecidesNotOneSentBeforeIt) {
    clock.step = 0.01f;
    int reads = 0;
    link.answer = [&](std::span<const std::uint8_t>, std::span<std::uint8_t> answer) {
        if (answer.empty()) return;
        if (++reads == 1) {
            answer[0] = 0xDA;  // bit 7 inverted: the write is still running
            clock.now += 2.0f;
            return;
        }
        answer[0] = 0x5A;
    };

    EXPECT_EQ(writeVerifyByte(device(), s8252, 0x10, 0x5A), VerifyOutcome::verified);
    EXPECT_EQ(reads, 2);
}

}  // namespace
}  // namespace pelorin
