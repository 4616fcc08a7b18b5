// The block path and the frames give one result: a link that carries blocks whole and one that
// takes frames leave the same memory and fail at the same address, for a table of cases on the
// simulated parts.

#include <gtest/gtest.h>

#include <optional>

#include "fakes/block_link.h"
#include "fakes/file_bytes.h"
#include "image/hex_fixtures.h"
#include "image/hex_image.h"
#include "isp/programming_run.h"
#include "isp/reading_run.h"
#include "isp/simulated_target_run.h"

namespace pelorin {
namespace {

using testing::BlockCarryingLink;
using testing::SimulatedTargetRun;

struct BlockCase {
    const char* name;
    const char* part;
    DeviceFault fault;
    std::uint16_t stuckAddress;
    ProgrammingOutcome outcome;                  // on either path
    std::optional<std::uint16_t> failedAddress;  // the same
};

// What a run left: its report and the part's memory.
struct RunResult {
    ProgrammingOutcome outcome;
    std::optional<std::uint16_t> failedAddress;
    FlashMemory memory;
};

// examples/runlight.ihx (made by sdcc), programmed with erase at 1 us a reading.
class ProgrammedBy {
public:
    explicit ProgrammedBy(const BlockCase& row)
        : run_({.part = simulatedPartNamed(row.part).value(),
                .fault = row.fault,
                .stuckAddress = row.stuckAddress},
               erasedFlash(), *findDevicePart(row.part)) {
        run_.clock.step = 1e-6f;
        testing::TextInput hexFile(testing::sourceFileBytes("examples/runlight.ihx"));
        state_.memoryImage = readHexImage(hexFile);
        state_.eraseAnswer = "J";
        run_.console.setTextWindow(8, 24);
    }

    RunResult frames() { return result(run_.device(10.0f)); }

    RunResult blocks() {
        run_.link.useTimeBase(10.0f);
        BlockCarryingLink blockLink(run_.link, run_.clock);
        const RunResult done = result({blockLink, run_.clock});
        writeBlocks = blockLink.writeBlocks;
        return done;
    }

    int writeBlocks = 0;

private:
    RunResult result(const DeviceLink& device) {
        const ProgrammingReport report = programChip(run_.console, device, run_.part, state_);
        return {report.outcome, report.failedAddress, run_.port.device->memory()};
    }

    SimulatedTargetRun run_;
    RunState state_;
};

class BlockPath : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockPath, GivesTheSameMemoryAndFailureAsFrames) {
    const RunResult byFrames = ProgrammedBy(GetParam()).frames();
    ProgrammedBy blockRun(GetParam());
    const RunResult byBlocks = blockRun.blocks();

    EXPECT_EQ(byFrames.outcome, GetParam().outcome);
    EXPECT_EQ(byFrames.failedAddress, GetParam().failedAddress);
    EXPECT_EQ(byBlocks.outcome, GetParam().outcome);
    EXPECT_EQ(byBlocks.failedAddress, GetParam().failedAddress);
    EXPECT_TRUE(byBlocks.memory == byFrames.memory);
    if (byFrames.outcome != ProgrammingOutcome::deviceRefused) {
        EXPECT_GT(blockRun.writeBlocks, 0);
    }
}

// runlight.ihx holds bytes from 0 on; 0003h is one of them. A write of 1.5 s outlasts the
// one-second window; an absent AT89S8252, which echoes nothing, is written and reads FF.
constexpr auto complete = ProgrammingOutcome::complete;
constexpr auto failed = ProgrammingOutcome::verifyFailed;
constexpr auto refused = ProgrammingOutcome::deviceRefused;

INSTANTIATE_TEST_SUITE_P(
    Table, BlockPath,
    ::testing::Values(
        BlockCase{"GoodImageS8252", "at89s8252", DeviceFault::none, 0, complete, std::nullopt},
        BlockCase{"GoodImageS52", "at89s52", DeviceFault::none, 0, complete, std::nullopt},
        BlockCase{"StuckByteS8252", "at89s8252", DeviceFault::stuck, 0x0003, failed, 0x0003},
        BlockCase{"StuckByteS52", "at89s52", DeviceFault::stuck, 0x0003, failed, 0x0003},
        BlockCase{"SlowWriteS8252", "at89s8252", DeviceFault::slow, 0, failed, 0x0000},
        BlockCase{"SlowWriteS52", "at89s52", DeviceFault::slow, 0, failed, 0x0000},
        BlockCase{"AbsentPartS8252", "at89s8252", DeviceFault::absent, 0, failed, 0x0000},
        BlockCase{"AbsentPartS52", "at89s52", DeviceFault::absent, 0, refused, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A read through blocks: the same bytes, no frame handed outside a block.
TEST(BlockPath, ReadsTheWholeMemoryInBlocks) {
    FlashMemory memory;
    for (int address = 0; address < flashSize; ++address)
        memory[address] = static_cast<std::uint8_t>(address * 7 + address / 256);
    SimulatedTargetRun run({.part = SimulatedPart::at89s52}, memory, *findDevicePart("at89s52"));
    run.clock.step = 1e-6f;
    run.link.useTimeBase(10.0f);
    BlockCarryingLink blockLink(run.link, run.clock);

    const auto read = readDevice(run.console, {blockLink, run.clock}, run.part);

    ASSERT_TRUE(read);
    EXPECT_EQ(*read, std::vector<std::uint8_t>(memory.begin(), memory.end()));
    EXPECT_EQ(blockLink.readBlocks, 8192 / 256);
}

}  // namespace
}  // namespace pelorin
