#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "fakes/fake_clock.h"
#include "fakes/recording_link.h"
#include "isp/device_commands.h"

namespace pelorin {
namespace {

using testing::SeenFrame;

// A link that obeys the AT89S52's write and read frames at once, on a memory of its own, and
// keeps every exchange it was handed: a programmer that takes a batch of frames as a whole.
class MemoryLink : public testing::RecordingLink {
public:
    MemoryLink() {
        answer = [this](std::span<const std::uint8_t> sent, std::span<std::uint8_t> answered) {
            const int address = sent[1] << 8 | sent[2];
            if (sent[0] == 0x40 && address != stuckAddress)
                memory[address] &= static_cast<std::uint8_t>(sent[3]);
            if (sent[0] == 0x20) answered[0] = memory[address];
        };
    }

    std::array<std::uint8_t, 8192> memory = [] {
        std::array<std::uint8_t, 8192> erased;
        erased.fill(0xFF);
        return erased;
    }();
    std::optional<int> stuckAddress;
};

class BatchedCommands : public ::testing::Test {
protected:
    BatchedCommands() { clock.step = 0.01f; }
    DeviceLink device() { return {link, clock}; }

    MemoryLink link;
    testing::ScriptedClock clock;
    const DevicePart& s52 = *findDevicePart("at89s52");
};

// Each write waits out its write cycle, and its read-back follows it in the same exchange.
TEST_F(BatchedCommands, ARunOfBytesAndTheirReadBacksGoToTheLinkInOneExchange) {
    const std::vector<std::uint8_t> values{0x12, 0x34, 0x56};
    EXPECT_EQ(writeVerifyBytes(device(), s52, 0x1FE, values), 3u);
    ASSERT_EQ(link.batchSizes.size(), 1u);
    const std::vector<SeenFrame> frames = link.batches().front();
    ASSERT_EQ(frames.size(), 6u);
    for (std::size_t index = 0; index < 3; ++index) {
        const SeenFrame& write = frames[2 * index];
        const SeenFrame& read = frames[2 * index + 1];
        EXPECT_EQ(write.sent.size(), 4u);
        EXPECT_EQ(write.waitAfterUnits, s52.writeCycleUnits);
        EXPECT_EQ(read.sent.size(), 3u);
        EXPECT_EQ(read.answerBytes, 1u);
        EXPECT_EQ(read.sent[1] << 8 | read.sent[2], 0x1FE + static_cast<int>(index));
    }
    EXPECT_EQ(link.memory[0x1FF], 0x34);
    EXPECT_EQ(link.memory[0x200], 0x56);
}

// The run stops at the byte that does not verify within its window; the bytes after it in the
// same batch went out with it and are written.
TEST_F(BatchedCommands, TheFirstByteThatDoesNotVerifyEndsTheCountAndLaterOnesAreWritten) {
    link.stuckAddress = 0x101;
    const std::vector<std::uint8_t> values{0x12, 0x34, 0x56};
    EXPECT_EQ(writeVerifyBytes(device(), s52, 0x100, values), 1u);
    EXPECT_EQ(link.memory[0x101], 0xFF);
    EXPECT_EQ(link.memory[0x102], 0x56);
    // The stuck byte was read again until its window had passed.
    EXPECT_GT(link.batchSizes.size(), 2u);
}

// An FF would change nothing: it is only read, and once, as the part answers FF while it writes.
TEST_F(BatchedCommands, AnFfIsReadOnceAndNotWritten) {
    link.memory[0x21] = 0x00;
    const std::vector<std::uint8_t> values{0x12, 0xFF, 0x34};
    EXPECT_EQ(writeVerifyBytes(device(), s52, 0x20, values), 1u);
    ASSERT_EQ(link.batchSizes.size(), 1u);
    ASSERT_EQ(link.batches().front().size(), 5u);
    EXPECT_EQ(link.batches().front()[2].sent[0], 0x20);
    EXPECT_EQ(link.memory[0x22], 0x34);
}

// A part that shows the end of its write by DATA polling can't take a frame during it: one byte
// at a time, and nothing after the byte that failed.
TEST_F(BatchedCommands, APartWithDataPollingGoesByteByByteAndStopsAtTheFailure) {
    link.stuckAddress = 0x101;
    ASSERT_EQ(defaultDevicePart().writeCycleUnits, 0.0f);
    std::vector<std::uint8_t> values{0x12, 0x34, 0x56};
    // The default part's frames carry the address in the command byte; this link reads only
    // the four-byte layout, so it is given the S52's frames with the default part's timing.
    DevicePart timedByPolling = s52;
    timedByPolling.writeCycleUnits = 0.0f;
    EXPECT_EQ(writeVerifyBytes(device(), timedByPolling, 0x100, values), 1u);
    EXPECT_EQ(link.memory[0x102], 0xFF);
    for (const std::vector<SeenFrame>& exchange : link.batches()) EXPECT_EQ(exchange.size(), 1u);
}

// A run of reads goes to the link as one exchange of read frames, one for each address, and
// each answer lands in its place.
TEST_F(BatchedCommands, ARunOfReadsGoesToTheLinkInOneExchange) {
    for (int address = 0x1F0; address < 0x210; ++address)
        link.memory[address] = static_cast<std::uint8_t>(address * 7);
    std::array<std::uint8_t, 0x20> bytes{};
    readCodeBytes(device(), s52, 0x1F0, bytes);
    ASSERT_EQ(link.batchSizes.size(), 1u);
    ASSERT_EQ(link.batches().front().size(), bytes.size());
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        const SeenFrame read = link.batches().front()[index];
        EXPECT_EQ(read.sent[0], 0x20);
        EXPECT_EQ(read.sent[1] << 8 | read.sent[2], 0x1F0 + static_cast<int>(index));
        EXPECT_EQ(read.answerBytes, 1u);
        EXPECT_EQ(bytes[index], link.memory[0x1F0 + index]);
    }
}

}  // namespace
}  // namespace pelorin
