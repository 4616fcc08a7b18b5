#include "links/sim/at89s5x_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "links/sim/device_line_driver.h"

namespace pelorin {
namespace {

using testing::memoryFilledWith;

constexpr std::uint64_t microsecond = 1'000;
constexpr std::uint64_t millisecond = 1'000'000;

// The frames of the parts' serial programming instruction set, written out here from the
// datasheets rather than taken from the programmer.
class At89s5xDeviceTest : public ::testing::Test {
protected:
    void start(DeviceSettings settings = {.part = SimulatedPart::at89s52},
               std::uint8_t cells = 0x00) {
        device = std::make_unique<At89s5xDevice>(settings, memoryFilledWith(cells));
        lines = std::make_unique<testing::DeviceLineDriver>(*device);
        lines->resetPulse();
    }
    void startEnabled(DeviceSettings settings = {.part = SimulatedPart::at89s52},
                      std::uint8_t cells = 0x00) {
        start(settings, cells);
        enable();
    }

    int enable() { return lines->frame4(0xAC, 0x53); }
    void erase() { lines->frame4(0xAC, 0x80); }
    void write(int address, int data) { lines->frame4(0x40, address >> 8, address & 0xFF, data); }
    int read(int address) { return lines->frame4(0x20, address >> 8, address & 0xFF); }
    void writeLockBits(int mode) { lines->frame4(0xAC, 0xE0 | (mode - 1)); }
    int readLockBits() { return lines->frame4(0x24, 0x00); }
    int signature(int addressHigh) { return lines->frame4(0x28, addressHigh, 0x00); }
    // Writes and waits out the write cycle.
    void program(int address, int data) {
        write(address, data);
        lines->wait(500 * microsecond);
    }

    std::unique_ptr<At89s5xDevice> device;
    std::unique_ptr<testing::DeviceLineDriver> lines;
};

TEST_F(At89s5xDeviceTest, EchoesProgrammingEnableIn69hAndObeysNothingBefore) {
    start();
    write(0x10, 0x55);
    erase();
    EXPECT_EQ(read(0x10), 0xFF);
    EXPECT_EQ(device->memory(), memoryFilledWith(0x00));

    EXPECT_EQ(enable(), 0x69);
    EXPECT_EQ(read(0x10), 0x00);
    EXPECT_EQ(enable(), 0x69);  // again, whenever it is sent
}

TEST_F(At89s5xDeviceTest, ThreeByteFramesOfTheDefaultPartGetNoEcho) {
    start();
    // AC 53 00, then the next three bytes: the part counts four to a frame.
    EXPECT_NE(lines->frame(0xAC, 0x53, 0x00), 0x69);
    lines->resetPulse();
    EXPECT_EQ(enable(), 0x69);
}

struct SignatureCase {
    const char* name;
    SimulatedPart part;
    int middle;
};

class At89s5xSignature : public At89s5xDeviceTest,
                         public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(At89s5xSignature, StandsAt000h100hAnd200h) {
    startEnabled({.part = GetParam().part});
    EXPECT_EQ(signature(0x00), 0x1E);
    EXPECT_EQ(signature(0x01), GetParam().middle);
    EXPECT_EQ(signature(0x02), 0x06);
}

INSTANTIATE_TEST_SUITE_P(Parts, At89s5xSignature,
                         ::testing::Values(SignatureCase{"S52", SimulatedPart::at89s52, 0x52},
                                           SignatureCase{"S51", SimulatedPart::at89s51, 0x51}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(At89s5xDeviceTest, WriteCycleObeysNoFrameAndAnswersFFUntilItsTimeHasPassed) {
    startEnabled({.part = SimulatedPart::at89s52}, 0xFF);
    lines->highNs = lines->lowNs = 1000;  // a frame of 64 us
    write(0x1234, 0x0F);

    // No data polling in serial mode: the part is deaf during its 405 us.
    EXPECT_EQ(read(0x1234), 0xFF);
    write(0x0002, 0x11);  // lost
    lines->wait(400 * microsecond);
    EXPECT_EQ(read(0x1234), 0x0F);
    EXPECT_EQ(read(0x0002), 0xFF);

    program(0x0002, 0x11);
    EXPECT_EQ(read(0x0002), 0x11);
}

TEST_F(At89s5xDeviceTest, ChipEraseTakes500msAnswering00AndClearsTheLockBits) {
    startEnabled({.part = SimulatedPart::at89s52}, 0x12);
    writeLockBits(2);
    erase();

    EXPECT_EQ(device->memory(), memoryFilledWith(0xFF));
    EXPECT_EQ(read(0x0100), 0x00);
    write(0x0100, 0x34);  // lost: the erase is still running
    lines->wait(490 * millisecond);
    EXPECT_EQ(read(0x0100), 0x00);
    lines->wait(10 * millisecond);
    EXPECT_EQ(read(0x0100), 0xFF);
    EXPECT_EQ(readLockBits() & 0x1C, 0x00);

    program(0x0100, 0x34);
    EXPECT_EQ(read(0x0100), 0x34);
}

// No erase is built into the write: over a byte that is not blank only the bits that are 0 in
// the data change, so a second program needs a Chip Erase first.
TEST_F(At89s5xDeviceTest, AWriteOnlyClearsBitsUntilAChipErase) {
    startEnabled({.part = SimulatedPart::at89s52}, 0xFF);
    program(0x0002, 0x06);
    program(0x0002, 0x30);
    EXPECT_EQ(read(0x0002), 0x00);

    erase();
    lines->wait(500 * millisecond);
    program(0x0002, 0x30);
    EXPECT_EQ(read(0x0002), 0x30);
}

struct WrapCase {
    const char* name;
    SimulatedPart part;
    int sentAddress;
    int cell;
};

class At89s5xAddressBits : public At89s5xDeviceTest,
                           public ::testing::WithParamInterface<WrapCase> {};

// Address bits above the memory are not decoded: a byte sent there lands low.
TEST_P(At89s5xAddressBits, AboveTheMemoryAreIgnored) {
    startEnabled({.part = GetParam().part}, 0xFF);
    program(GetParam().sentAddress, 0xA5);
    EXPECT_EQ(device->memory()[GetParam().cell], 0xA5);
    EXPECT_EQ(read(GetParam().cell), 0xA5);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, At89s5xAddressBits,
    ::testing::Values(WrapCase{"S51Bit12", SimulatedPart::at89s51, 0x1000, 0x0000},
                      WrapCase{"S51Top", SimulatedPart::at89s51, 0x1FFF, 0x0FFF},
                      WrapCase{"S51Inside", SimulatedPart::at89s51, 0x0934, 0x0934},
                      WrapCase{"S52Bits13To15", SimulatedPart::at89s52, 0xE934, 0x0934},
                      WrapCase{"S52Top", SimulatedPart::at89s52, 0x1FFF, 0x1FFF}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(At89s5xDeviceTest, TheS51HasNoCellsAboveItsFourKilobytes) {
    startEnabled({.part = SimulatedPart::at89s51}, 0x00);
    FlashMemory expected = memoryFilledWith(0x00);
    std::fill(expected.begin() + 0x1000, expected.end(), 0xFF);
    EXPECT_EQ(device->memory(), expected);
}

TEST_F(At89s5xDeviceTest, LockModesComeOneAfterTheOtherAndMode3HidesCodeAndSignature) {
    startEnabled({.part = SimulatedPart::at89s52}, 0x5A);
    writeLockBits(3);  // not before mode 2
    EXPECT_EQ(readLockBits(), 0x00);

    writeLockBits(2);
    EXPECT_EQ(readLockBits(), 0x04);
    program(0x0010, 0x00);  // mode 2: no further programming
    EXPECT_EQ(read(0x0010), 0x5A);
    EXPECT_EQ(signature(0x01), 0x52);

    writeLockBits(3);
    EXPECT_EQ(readLockBits(), 0x0C);
    EXPECT_EQ(read(0x0010), 0xFF);
    EXPECT_EQ(signature(0x00), 0xFF);
    EXPECT_EQ(signature(0x01), 0xFF);

    writeLockBits(4);
    EXPECT_EQ(readLockBits(), 0x1C);
}

struct FaultCase {
    const char* name;
    DeviceSettings settings;
    int echo;
    int readBack;  // of 0x10 after writing 0x33
};

class At89s5xFaults : public At89s5xDeviceTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(At89s5xFaults, ShowInTheEchoAndTheReadBack) {
    start(GetParam().settings, 0xFF);
    EXPECT_EQ(enable(), GetParam().echo);
    program(0x10, 0x33);
    EXPECT_EQ(read(0x10), GetParam().readBack);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, At89s5xFaults,
    ::testing::Values(
        FaultCase{"None", {.part = SimulatedPart::at89s52}, 0x69, 0x33},
        FaultCase{
            "Absent", {.part = SimulatedPart::at89s52, .fault = DeviceFault::absent}, 0xFF, 0xFF},
        FaultCase{
            "Locked", {.part = SimulatedPart::at89s52, .fault = DeviceFault::locked}, 0x69, 0xFF},
        FaultCase{"LockedMode3",
                  {.part = SimulatedPart::at89s51, .fault = DeviceFault::locked, .lockMode = 3},
                  0x69,
                  0xFF},
        FaultCase{
            "Stuck",
            {.part = SimulatedPart::at89s52, .fault = DeviceFault::stuck, .stuckAddress = 0x10},
            0x69,
            0xFF},
        // Every write lasts 1.5 s: still deaf after the 500 us.
        FaultCase{
            "Slow", {.part = SimulatedPart::at89s52, .fault = DeviceFault::slow}, 0x69, 0xFF}),
    [](const auto& info) { return std::string(info.param.name); });

struct PhaseCase {
    const char* name;
    std::optional<std::uint32_t> crystalHz;
    std::uint64_t phaseNs;
    bool seen;
};

class At89s5xClock : public At89s5xDeviceTest, public ::testing::WithParamInterface<PhaseCase> {};

// SCK high and low at least 8 tCLCL each: 667 ns with the 12 MHz crystal the board's part has
// unless it is given one.
TEST_P(At89s5xClock, FollowsPhasesDownToEightCrystalPeriods) {
    start({.part = SimulatedPart::at89s52, .crystalHz = GetParam().crystalHz});
    lines->highNs = lines->lowNs = GetParam().phaseNs;
    EXPECT_EQ(enable() == 0x69, GetParam().seen);
}

INSTANTIATE_TEST_SUITE_P(Phases, At89s5xClock,
                         ::testing::Values(PhaseCase{"Usual600", std::nullopt, 600, false},
                                           PhaseCase{"Usual666", std::nullopt, 666, false},
                                           PhaseCase{"Usual667", std::nullopt, 667, true},
                                           PhaseCase{"Usual2000", std::nullopt, 2000, true},
                                           PhaseCase{"At3MHz2666", 3'000'000, 2666, false},
                                           PhaseCase{"At3MHz2667", 3'000'000, 2667, true},
                                           PhaseCase{"At24MHz333", 24'000'000, 333, false},
                                           PhaseCase{"At24MHz334", 24'000'000, 334, true},
                                           PhaseCase{"At33MHz242", 33'000'000, 242, false},
                                           PhaseCase{"At33MHz243", 33'000'000, 243, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WriteCycleCase {
    const char* name;
    std::uint32_t crystalHz;
    std::uint64_t readAfterNs;  // from the end of the write frame to the read's answer
    int answer;
};

class At89s5xWriteCycle : public At89s5xDeviceTest,
                          public ::testing::WithParamInterface<WriteCycleCase> {};

// tSWC = 64 tCLCL + 400 us: 421 333 ns at 3 MHz, 401 939 ns at 33 MHz.
TEST_P(At89s5xWriteCycle, LastsSixtyFourCrystalPeriodsAnd400Microseconds) {
    startEnabled({.part = SimulatedPart::at89s52, .crystalHz = GetParam().crystalHz}, 0xFF);
    lines->highNs = lines->lowNs = 3000;
    write(0x0100, 0x42);
    // The read's answer is chosen at the falling edge that ends its third byte, 24 bits in.
    constexpr std::uint64_t answerChosenAfterNs = 24 * 6000;
    lines->wait(GetParam().readAfterNs - answerChosenAfterNs);
    EXPECT_EQ(read(0x0100), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Crystals, At89s5xWriteCycle,
    ::testing::Values(WriteCycleCase{"At3MHzStillWriting", 3'000'000, 421'332, 0xFF},
                      WriteCycleCase{"At3MHzWritten", 3'000'000, 421'333, 0x42},
                      WriteCycleCase{"At33MHzStillWriting", 33'000'000, 401'938, 0xFF},
                      WriteCycleCase{"At33MHzWritten", 33'000'000, 401'939, 0x42}),
    [](const auto& info) { return std::string(info.param.name); });

// A page read: the command, the page's address bits 12 to 8, then its 256 bytes from byte 0.
std::vector<int> readPage(testing::DeviceLineDriver& lines, int page) {
    lines.sendByte(0x30);
    lines.sendByte(page);
    std::vector<int> bytes;
    for (int index = 0; index < 256; ++index) bytes.push_back(lines.sendByte(0x00));
    return bytes;
}

FlashMemory countingMemory() {
    FlashMemory memory;
    for (int address = 0; address < flashSize; ++address)
        memory[address] = static_cast<std::uint8_t>(address * 7 + address / 256);
    return memory;
}

std::vector<int> cells(const FlashMemory& memory, int first) {
    return std::vector<int>(memory.begin() + first, memory.begin() + first + 256);
}

TEST_F(At89s5xDeviceTest, APageReadAnswersThePagesBytesFromByteZeroAndTheNextFrameFollows) {
    const FlashMemory memory = countingMemory();
    device =
        std::make_unique<At89s5xDevice>(DeviceSettings{.part = SimulatedPart::at89s52}, memory);
    lines = std::make_unique<testing::DeviceLineDriver>(*device);
    lines->resetPulse();
    enable();
    EXPECT_EQ(readPage(*lines, 0x1F), cells(memory, 0x1F00));
    EXPECT_EQ(readPage(*lines, 0x00), cells(memory, 0x0000));
    EXPECT_EQ(read(0x0934), memory[0x0934]);
    EXPECT_EQ(readPage(*lines, 0x09), cells(memory, 0x0900));
}

TEST_F(At89s5xDeviceTest, APageReadOfTheS51IgnoresAddressBit12) {
    const FlashMemory memory = countingMemory();
    device =
        std::make_unique<At89s5xDevice>(DeviceSettings{.part = SimulatedPart::at89s51}, memory);
    lines = std::make_unique<testing::DeviceLineDriver>(*device);
    lines->resetPulse();
    enable();
    EXPECT_EQ(readPage(*lines, 0x13), cells(memory, 0x0300));
}

// A page read answers as its bytes read one by one would: FF while hidden or not enabled.
TEST_F(At89s5xDeviceTest, APageReadOfAHiddenMemoryOrBeforeEnableAnswersFF) {
    start({.part = SimulatedPart::at89s52}, 0x12);
    EXPECT_EQ(readPage(*lines, 0x01), std::vector<int>(256, 0xFF));
    enable();
    writeLockBits(2);
    writeLockBits(3);
    EXPECT_EQ(readPage(*lines, 0x01), std::vector<int>(256, 0xFF));
}

}  // namespace
}  // namespace pelorin
