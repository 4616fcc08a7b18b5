#include "isp/device_commands.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "isp/link_trace.h"

namespace pelorin {
namespace {

using testing::AccessCountingClock;
using testing::bytesClockedIn;
using testing::RecordingPort;

// The link on a recording port; a time base of 0.5 makes each link wait one clock reading.
class DeviceCommandsTest : public ::testing::Test {
protected:
    explicit DeviceCommandsTest(double clockStep = 0.0, double clockStart = 0.0)
        : clock(port, clockStep, clockStart) {}

    SerialLink link() {
        return {port, clock, testing::dataRegister, testing::statusRegister, 0.5f};
    }
    std::vector<int> bytesSent() const {
        return bytesClockedIn(port.writesTo(testing::dataRegister));
    }
    int statusReads() const {
        int reads = 0;
        for (const auto& access : port.accesses)
            reads += access.kind == RecordingPort::Access::read;
        return reads;
    }

    RecordingPort port;
    AccessCountingClock clock;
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

    const std::vector<std::uint8_t> writes = port.writesTo(testing::dataRegister);
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(writes.begin(), writes.begin() + 3),
              (std::vector<std::uint8_t>{4, 0, 4}));
    std::vector<int> expectedBytes{0xAC, 0x53, 0x00};
    if (GetParam().erases) expectedBytes.insert(expectedBytes.end(), {0xAC, 0x04, 0x00});
    EXPECT_EQ(bytesSent(), expectedBytes);
    EXPECT_EQ(writes.size(), 3u + expectedBytes.size() * 24u);
    EXPECT_EQ(statusReads(), 0);

    // Waits of timeBase x 10, x 10 and x 10000 after the reset writes, x 10000 after the enable
    // frame and x 50000 after the erase frame; a wait of n reads the clock floor(n) + 1 times,
    // and the frame's last link wait comes first.
    EXPECT_EQ(clock.readingsAfterAccess(0), 6);
    EXPECT_EQ(clock.readingsAfterAccess(1), 6);
    EXPECT_EQ(clock.readingsAfterAccess(2), 5001);
    EXPECT_EQ(clock.readingsAfterAccess(2 + 72), 1 + 5001);
    if (GetParam().erases) {
        EXPECT_EQ(clock.readingsAfterAccess(2 + 144), 1 + 25001);
    }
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
    // One reading per link wait, one for the deadline and one after the matching read frame.
    EXPECT_EQ(clock.accessesBeforeReading.size(), 6u * 24u + 2u);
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

// Each clock reading advances 10 ms: a read frame with its check is 73 readings, 0.73 s, so
// the second read frame's check is the first past the one-second window.
class VerifyWindow : public DeviceCommandsTest, public ::testing::WithParamInterface<WindowCase> {
protected:
    VerifyWindow() : DeviceCommandsTest(0.01, GetParam().clockStart) {}
};

TEST_P(VerifyWindow, EndsAfterOneSecondNotVerified) {
    port.statusDefault = 0x80;  // the device answers 00

    EXPECT_EQ(writeVerifyByte(link(), defaultDevicePart(), 0x10, 0x5A), VerifyOutcome::notVerified);

    EXPECT_EQ(statusReads(), 2 * 8);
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
    // After the write frame's last write: its link wait (1 reading), 500 us = timeBase x 50
    // (26 readings), then the deadline's reading.
    EXPECT_EQ(clock.readingsAfterAccess(4 * 24 - 1), 1 + 26 + 1);
}

}  // namespace
}  // namespace pelorin
