#include "isp/device_commands.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/fake_clock.h"
#include "fakes/recording_link.h"
#include "fakes/recording_programmer.h"
#include "isp/link_trace.h"

namespace pelorin {
namespace {

using testing::AccessCountingClock;
using testing::bytesClockedIn;
using testing::RecordingPort;

// The bit-bang link on the parallel port's recorded registers, LPT1 at 0378h. A time base of
// 0.5 makes a wait of n units floor(n / 2) + 1 passes of 20 us each.
class DeviceCommandsTest : public ::testing::Test {
protected:
    explicit DeviceCommandsTest(double clockStep = 0.0, double clockStart = 0.0)
        : clock(port, clockStep, clockStart) {
        lines.claim({1, testing::dataRegister});
        port.accesses.clear();
        bitBang.useTimeBase(0.5f);
    }

    DeviceLink link() { return {bitBang, clock}; }

    // The steady time from the edge of access index to the next edge lasts the wait after it,
    // and a few readings of the clock more.
    void expectWaitAfterAccess(std::size_t index, std::uint64_t passes) const {
        const std::uint64_t waited = clock.nanosecondsBetween(index, index + 1);
        EXPECT_GE(waited, passes * passNs) << "after access " << index;
        EXPECT_LE(waited, passes * passNs + 3 * clock.steadyStepNs) << "after access " << index;
    }
    static constexpr std::uint64_t passNs = 20'000;
    std::vector<int> bytesSent() const {
        return bytesClockedIn(port.writesTo(testing::dataRegister));
    }
    int statusReads() const {
        int reads = 0;
        for (const auto& access : port.accesses)
            reads += access.kind == RecordingPort::Access::read;
        return reads;
    }

    testing::RecordingParallelDriver lines;
    RecordingPort& port = lines.port;
    AccessCountingClock clock;
    BitBangLink bitBang{lines, clock};
};

struct EraseCase {
    const char* answer;
    bool erases;
};

class EnterProgrammingMode : public DeviceCommandsTest,
                             public ::testing::WithParamInterface<EraseCase> {};

TEST_P(EnterProgrammingMode, PulsesResetEnablesAndErasesOnlyForExactlyJ) {
    EXPECT_EQ(enterProgrammingMode(link(), defaultDevicePart()).outcome, EntryOutcome::ready);
    EXPECT_EQ(eraseAsked(GetParam().answer), GetParam().erases);
    if (eraseAsked(GetParam().answer)) eraseDevice(link(), defaultDevicePart());
    bitBang.releaseTarget();  // an access after the last wait

    const std::vector<std::uint8_t> writes = port.writesTo(testing::dataRegister);
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(writes.begin(), writes.begin() + 3),
              (std::vector<std::uint8_t>{4, 0, 4}));
    std::vector<int> expectedBytes{0xAC, 0x53, 0x00};
    if (GetParam().erases) expectedBytes.insert(expectedBytes.end(), {0xAC, 0x04, 0x00});
    EXPECT_EQ(bytesSent(), expectedBytes);
    EXPECT_EQ(writes.size(), 3u + expectedBytes.size() * 24u + 1u);
    EXPECT_EQ(writes.back(), 0);
    EXPECT_EQ(statusReads(), 0);

    // Waits of 10, 10 and 10000 units after the reset writes, 10000 after the enable frame
    // and 50000 after the erase frame, each following the frame's last phase of one unit.
    expectWaitAfterAccess(0, 6);
    expectWaitAfterAccess(1, 6);
    expectWaitAfterAccess(2, 5001);
    expectWaitAfterAccess(2 + 72, 1 + 5001);
    if (GetParam().erases) expectWaitAfterAccess(2 + 144, 1 + 25001);
    // The erase is timed by the link alone: the default part gives no longest erase time.
    EXPECT_EQ(clock.accessesBeforeReading.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EraseAnswers, EnterProgrammingMode,
                         ::testing::Values(EraseCase{"J", true}, EraseCase{"N", false},
                                           EraseCase{"j", false}, EraseCase{"JA", false},
                                           EraseCase{"J ", false}, EraseCase{"", false}));

struct VerifiedByteCase {
    std::uint16_t address;
    std::uint8_t value;
    std::vector<int> bytesSent;  // the write frame, then the read frame's bytes on the line
};

class WriteVerifyByteAtOnce : public DeviceCommandsTest,
                              public ::testing::WithParamInterface<VerifiedByteCase> {};

TEST_P(WriteVerifyByteAtOnce, CostsOneReadFrame) {
    const auto status = testing::statusBytesFor(GetParam().value);
    port.statusScript.assign(status.begin(), status.end());

    EXPECT_EQ(writeVerifyByte(link(), defaultDevicePart(), GetParam().address, GetParam().value),
              VerifyOutcome::verified);

    EXPECT_EQ(bytesSent(), GetParam().bytesSent);
    EXPECT_EQ(statusReads(), 8);
    // The time of day is read for the deadline and after the matching read frame; the link
    // times its phases on the steady clock.
    EXPECT_EQ(clock.accessesBeforeReading.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, WriteVerifyByteAtOnce,
    ::testing::Values(VerifiedByteCase{0, 0x05, {0x02, 0x00, 0x05, 0x01, 0x00, 0x00}},
                      VerifiedByteCase{0x934, 0x00, {0x4A, 0x34, 0x00, 0x49, 0x34, 0x00}},
                      VerifiedByteCase{0x1FFF, 0x0A, {0xFA, 0xFF, 0x0A, 0xF9, 0xFF, 0x00}},
                      VerifiedByteCase{0x01A0, 0xFF, {0x0A, 0xA0, 0xFF, 0x09, 0xA0, 0x00}},
                      // Commands 258 and 257 go out as eight 0 bits.
                      VerifiedByteCase{8200, 0x3C, {0x00, 0x08, 0x3C, 0x00, 0x08, 0x00}}));

struct WindowCase {
    const char* name;
    double clockStart;
};

// Each reading of the time of day advances 0.6 s: the check after the second read frame is
// the first past the one-second window, so the third read, sent after it, decides.
class VerifyWindow : public DeviceCommandsTest, public ::testing::WithParamInterface<WindowCase> {
protected:
    VerifyWindow() : DeviceCommandsTest(0.6, GetParam().clockStart) {}
};

TEST_P(VerifyWindow, EndsAfterOneSecondNotVerified) {
    port.statusDefault = 0x80;  // the device answers 00

    EXPECT_EQ(writeVerifyByte(link(), defaultDevicePart(), 0x10, 0x5A), VerifyOutcome::notVerified);

    EXPECT_EQ(statusReads(), 3 * 8);
}

TEST_P(VerifyWindow, CountsAMatchOnThePassThatAlsoPassedTheDeadline) {
    auto status = testing::statusBytesFor(0xDA);
    const auto matching = testing::statusBytesFor(0x5A);
    status.insert(status.end(), matching.begin(), matching.end());
    port.statusScript.assign(status.begin(), status.end());

    EXPECT_EQ(writeVerifyByte(link(), defaultDevicePart(), 0x10, 0x5A), VerifyOutcome::verified);

    EXPECT_EQ(statusReads(), 2 * 8);
}

INSTANTIATE_TEST_SUITE_P(Clocks, VerifyWindow,
                         ::testing::Values(WindowCase{"Daytime", 1000.0},
                                           WindowCase{"AcrossMidnight", 86399.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The four-byte parts: the answers on the status register, one script for the whole entry.
class FourByteEntry : public DeviceCommandsTest {
protected:
    FourByteEntry() : DeviceCommandsTest(0.001) {}

    void answer(std::initializer_list<int> bytes) {
        for (int byte : bytes) {
            const auto status = testing::statusBytesFor(byte);
            port.statusScript.insert(port.statusScript.end(), status.begin(), status.end());
        }
    }
    int resetPulses() const {
        const std::vector<std::uint8_t> writes = port.writesTo(testing::dataRegister);
        return static_cast<int>(std::count(writes.begin(), writes.end(), 0));
    }
    const DevicePart& s52 = *findDevicePart("at89s52");
};

TEST_F(FourByteEntry, RetriesTheEchoAfterAFreshResetThenReadsLockBitsAndSignature) {
    answer({0xFF, 0x69, 0x00, 0x1E, 0x52, 0x06});

    const DeviceEntry entry = enterProgrammingMode(link(), s52);
    eraseDevice(link(), s52);

    EXPECT_EQ(entry.outcome, EntryOutcome::ready);
    EXPECT_EQ(entry.lockMode, 1);
    EXPECT_EQ(resetPulses(), 2);
    // A received byte shows as the 00 that the link clocks out meanwhile.
    EXPECT_EQ(bytesSent(),
              (std::vector<int>{0xAC, 0x53, 0x00, 0x00, 0xAC, 0x53, 0x00, 0x00, 0x24, 0x00,
                                0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x28, 0x01, 0x00, 0x00,
                                0x28, 0x02, 0x00, 0x00, 0xAC, 0x80, 0x00, 0x00}));
    // The erase is waited for on the clock: 1 ms a reading, 625 of them at least.
    EXPECT_GE(clock.readingsAfterAccess(port.accesses.size() - 1), 625);
}

TEST_F(FourByteEntry, GivesUpAfterThreeTriesWithoutEcho) {
    port.statusDefault = 0x00;  // MISO high: every byte FF

    EXPECT_EQ(enterProgrammingMode(link(), s52).outcome, EntryOutcome::noAnswer);

    EXPECT_EQ(resetPulses(), 3);
    EXPECT_EQ(bytesSent().size(), 3u * 4u);
}

TEST_F(FourByteEntry, ReportsTheSignatureItRead) {
    answer({0x69, 0x00, 0x1E, 0x51, 0x06});

    const DeviceEntry entry = enterProgrammingMode(link(), s52);

    EXPECT_EQ(entry.outcome, EntryOutcome::wrongSignature);
    EXPECT_EQ(entry.signature, (std::array<std::uint8_t, 3>{0x1E, 0x51, 0x06}));
    EXPECT_EQ(bytesSent().size(), 5u * 4u);
}

TEST_F(DeviceCommandsTest, FourBytePartWaitsItsWriteCycleBeforeTheReadBack) {
    const auto status = testing::statusBytesFor(0x5A);
    port.statusScript.assign(status.begin(), status.end());

    EXPECT_EQ(writeVerifyByte(link(), *findDevicePart("at89s52"), 0x934, 0x5A),
              VerifyOutcome::verified);

    EXPECT_EQ(bytesSent(), (std::vector<int>{0x40, 0x09, 0x34, 0x5A, 0x20, 0x09, 0x34, 0x00}));
    // After the write frame's last write: its phase (1 pass), 500 us = 50 units (26 passes),
    // then the verify window's reading of the time of day.
    expectWaitAfterAccess(4 * 24 - 1, 1 + 26);
    EXPECT_EQ(clock.readingsAfterAccess(4 * 24 - 1), 1);
}

// A write of FF clears no bit, and a busy part's read-back of FF could pass for it: the byte
// is read once instead, right away.
TEST_F(DeviceCommandsTest, FourBytePartReadsAnFFOnceInsteadOfWritingIt) {
    const auto status = testing::statusBytesFor(0x00);
    port.statusScript.assign(status.begin(), status.end());

    EXPECT_EQ(writeVerifyByte(link(), *findDevicePart("at89s52"), 0x934, 0xFF),
              VerifyOutcome::notVerified);

    EXPECT_EQ(bytesSent(), (std::vector<int>{0x20, 0x09, 0x34, 0x00}));
}

// The run was held (SIGSTOP, a loaded machine) for two seconds right after its first read-back,
// which the part answered while its write still ran: the read that decides comes after the
// hold, and the byte stands by then.
TEST(HeldWhilePolling, AReadAfterTheWindowDecidesNotOneSentBeforeIt) {
    testing::ScriptedClock clock;
    clock.step = 0.01f;
    testing::RecordingLink link;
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

    EXPECT_EQ(writeVerifyByte({link, clock}, defaultDevicePart(), 0x10, 0x5A),
              VerifyOutcome::verified);
    EXPECT_EQ(reads, 2);
}

}  // namespace
}  // namespace pelorin
