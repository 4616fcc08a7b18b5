#include "isp/device_parts.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace pelorin {
namespace {

const DevicePart& part(const char* name) {
    return *findDevicePart(name);
}

Frame frame(std::vector<std::uint8_t> bytes) {
    Frame made;
    made.length = static_cast<int>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), made.bytes.begin());
    return made;
}

struct FrameCase {
    const char* name;
    const char* part;
    std::function<std::vector<Frame>(const DevicePart&)> make;
    std::vector<Frame> expected;
};

std::vector<Frame> one(Frame frame) {
    return {frame};
}

class PartFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(PartFrames, AreTheDatasheetsBytes) {
    EXPECT_EQ(GetParam().make(part(GetParam().part)), GetParam().expected);
}

const auto enable = [](const DevicePart& p) { return one(programmingEnableFrame(p)); };
const auto erase = [](const DevicePart& p) { return one(chipEraseFrame(p)); };
auto write(std::uint16_t address, std::uint8_t value) {
    return [=](const DevicePart& p) { return one(writeCodeFrame(p, address, value)); };
}
auto read(std::uint16_t address) {
    return [=](const DevicePart& p) { return one(readCodeFrame(p, address)); };
}
const auto signature = [](const DevicePart& p) {
    return std::vector<Frame>{readSignatureFrame(p, 0), readSignatureFrame(p, 1),
                              readSignatureFrame(p, 2)};
};
const auto readLock = [](const DevicePart& p) { return one(readLockBitsFrame(p)); };
auto readPage(int page) {
    return [=](const DevicePart& p) { return one(readCodePageFrame(p, page)); };
}
auto lock(int mode) {
    return [=](const DevicePart& p) { return writeLockBitsFrames(p, mode); };
}

INSTANTIATE_TEST_SUITE_P(
    EachPart, PartFrames,
    ::testing::Values(
        FrameCase{"S8252Enable", "at89s8252", enable, {frame({0xAC, 0x53, 0x00})}},
        FrameCase{"S8252Erase", "at89s8252", erase, {frame({0xAC, 0x04, 0x00})}},
        FrameCase{"S8252Write0", "at89s8252", write(0, 0x05), {frame({0x02, 0x00, 0x05})}},
        FrameCase{"S8252Read0", "at89s8252", read(0), {frame({0x01, 0x00, 0x00})}},
        FrameCase{"S8252Write934", "at89s8252", write(0x934, 0xA5), {frame({0x4A, 0x34, 0xA5})}},
        FrameCase{"S8252Read934", "at89s8252", read(0x934), {frame({0x49, 0x34, 0x00})}},
        FrameCase{"S8252WriteFFF", "at89s8252", write(0x0FFF, 1), {frame({0x7A, 0xFF, 0x01})}},
        FrameCase{"S8252ReadFFF", "at89s8252", read(0x0FFF), {frame({0x79, 0xFF, 0x00})}},
        FrameCase{"S8252Write1A0", "at89s8252", write(0x1A0, 9), {frame({0x0A, 0xA0, 0x09})}},
        FrameCase{"S8252Read1A0", "at89s8252", read(0x1A0), {frame({0x09, 0xA0, 0x00})}},
        FrameCase{"S8252Write1FFF", "at89s8252", write(0x1FFF, 2), {frame({0xFA, 0xFF, 0x02})}},
        FrameCase{"S8252Read1FFF", "at89s8252", read(0x1FFF), {frame({0xF9, 0xFF, 0x00})}},
        // Past the memory the address has a 14th bit the command byte cannot hold: the
        // command byte goes out as eight 0 bits.
        FrameCase{"S8252Write2008", "at89s8252", write(8200, 3), {frame({0x00, 0x08, 0x03})}},
        FrameCase{"S8252Read2000", "at89s8252", read(8192), {frame({0x00, 0x00, 0x00})}},
        FrameCase{"S8252LockMode2", "at89s8252", lock(2), {frame({0xAC, 0x7F, 0x00})}},
        FrameCase{"S8252LockMode3", "at89s8252", lock(3), {frame({0xAC, 0x3F, 0x00})}},
        FrameCase{"S8252LockMode4", "at89s8252", lock(4), {frame({0xAC, 0x1F, 0x00})}},

        FrameCase{"S52Enable", "at89s52", enable, {frame({0xAC, 0x53, 0x00, 0x00})}},
        FrameCase{"S52Erase", "at89s52", erase, {frame({0xAC, 0x80, 0x00, 0x00})}},
        FrameCase{"S52Write0", "at89s52", write(0, 0x05), {frame({0x40, 0x00, 0x00, 0x05})}},
        FrameCase{"S52Read0", "at89s52", read(0), {frame({0x20, 0x00, 0x00, 0x00})}},
        FrameCase{"S52Write934", "at89s52", write(0x934, 7), {frame({0x40, 0x09, 0x34, 0x07})}},
        FrameCase{"S52Read934", "at89s52", read(0x934), {frame({0x20, 0x09, 0x34, 0x00})}},
        FrameCase{"S52WriteFFF", "at89s52", write(0x0FFF, 8), {frame({0x40, 0x0F, 0xFF, 0x08})}},
        FrameCase{"S52ReadFFF", "at89s52", read(0x0FFF), {frame({0x20, 0x0F, 0xFF, 0x00})}},
        FrameCase{"S52Write1FFF", "at89s52", write(0x1FFF, 9), {frame({0x40, 0x1F, 0xFF, 0x09})}},
        FrameCase{"S52Read1FFF", "at89s52", read(0x1FFF), {frame({0x20, 0x1F, 0xFF, 0x00})}},
        FrameCase{"S52Signature",
                  "at89s52",
                  signature,
                  {frame({0x28, 0x00, 0x00, 0x00}), frame({0x28, 0x01, 0x00, 0x00}),
                   frame({0x28, 0x02, 0x00, 0x00})}},
        FrameCase{"S52ReadLock", "at89s52", readLock, {frame({0x24, 0x00, 0x00, 0x00})}},
        // The command and the page's address bits 12 to 8; its 256 bytes follow.
        FrameCase{"S52ReadPage0", "at89s52", readPage(0x00), {frame({0x30, 0x00})}},
        FrameCase{"S52ReadPage1F", "at89s52", readPage(0x1F), {frame({0x30, 0x1F})}},
        FrameCase{"S52LockMode2", "at89s52", lock(2), {frame({0xAC, 0xE1, 0x00, 0x00})}},
        // Each mode only after the one below it.
        FrameCase{"S52LockMode4",
                  "at89s52",
                  lock(4),
                  {frame({0xAC, 0xE1, 0x00, 0x00}), frame({0xAC, 0xE2, 0x00, 0x00}),
                   frame({0xAC, 0xE3, 0x00, 0x00})}},

        FrameCase{"S51Enable", "at89s51", enable, {frame({0xAC, 0x53, 0x00, 0x00})}},
        FrameCase{"S51Erase", "at89s51", erase, {frame({0xAC, 0x80, 0x00, 0x00})}},
        FrameCase{"S51Write0", "at89s51", write(0, 0xFF), {frame({0x40, 0x00, 0x00, 0xFF})}},
        FrameCase{"S51Read0", "at89s51", read(0), {frame({0x20, 0x00, 0x00, 0x00})}},
        FrameCase{"S51Write934", "at89s51", write(0x934, 0), {frame({0x40, 0x09, 0x34, 0x00})}},
        FrameCase{"S51Read934", "at89s51", read(0x934), {frame({0x20, 0x09, 0x34, 0x00})}},
        FrameCase{"S51WriteFFF", "at89s51", write(0x0FFF, 1), {frame({0x40, 0x0F, 0xFF, 0x01})}},
        FrameCase{"S51ReadFFF", "at89s51", read(0x0FFF), {frame({0x20, 0x0F, 0xFF, 0x00})}},
        FrameCase{"S51Signature",
                  "at89s51",
                  signature,
                  {frame({0x28, 0x00, 0x00, 0x00}), frame({0x28, 0x01, 0x00, 0x00}),
                   frame({0x28, 0x02, 0x00, 0x00})}},
        FrameCase{"S51ReadLock", "at89s51", readLock, {frame({0x24, 0x00, 0x00, 0x00})}},
        FrameCase{"S51ReadPageF", "at89s51", readPage(0x0F), {frame({0x30, 0x0F})}},
        FrameCase{"S51LockMode3",
                  "at89s51",
                  lock(3),
                  {frame({0xAC, 0xE1, 0x00, 0x00}), frame({0xAC, 0xE2, 0x00, 0x00})}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LockAnswerCase {
    std::uint8_t answer;
    int mode;
};

class LockBitAnswers : public ::testing::TestWithParam<LockAnswerCase> {};

// xxx LB3 LB2 LB1 xx, a programmed bit answering 1; the bits around them mean nothing.
TEST_P(LockBitAnswers, GiveTheModeOfTheHighestProgrammedBit) {
    EXPECT_EQ(lockModeOfAnswer(part("at89s52"), GetParam().answer), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Answers, LockBitAnswers,
                         ::testing::Values(LockAnswerCase{0x00, 1}, LockAnswerCase{0xE3, 1},
                                           LockAnswerCase{0x04, 2}, LockAnswerCase{0x0C, 3},
                                           LockAnswerCase{0x1C, 4}, LockAnswerCase{0xFF, 4}));

TEST(DeviceParts, TheDefaultIsTheEightKilobytePartWithItsNineCellsBeyond) {
    EXPECT_EQ(defaultDevicePart().name, "at89s8252");
    EXPECT_EQ(defaultDevicePart().imageCells, 8201);
    EXPECT_EQ(part("at89s52").imageCells, 8192);
    EXPECT_EQ(part("at89s51").imageCells, 4096);
    EXPECT_EQ(findDevicePart("AT89S52"), nullptr);
    EXPECT_EQ(devicePartNames(), "at89s8252 (Standard), at89s52, at89s51");
}

TEST(DeviceParts, OnlyTheAt89s5xReadInPages) {
    EXPECT_EQ(defaultDevicePart().readCodePage, std::nullopt);
    EXPECT_EQ(part("at89s52").readCodePage, 0x30);
    EXPECT_EQ(part("at89s51").readCodePage, 0x30);
}

TEST(DeviceParts, KnowEachOtherBySignature) {
    EXPECT_EQ(partWithSignature({0x1E, 0x51, 0x06}), &part("at89s51"));
    EXPECT_EQ(partWithSignature({0x1E, 0x52, 0x06}), &part("at89s52"));
    EXPECT_EQ(partWithSignature({0xFF, 0xFF, 0xFF}), nullptr);
}

struct CodesCase {
    const char* part;
    bool named;
    PartCodes told;
};

class PartCodesTold : public ::testing::TestWithParam<CodesCase> {};

// The sketch drives RST by the device code; the AT89S52's stands in until the signature tells,
// and for a part it cannot program, which is refused before a frame.
TEST_P(PartCodesTold, AreTheNamedPartsOrTheFirstWithCodes) {
    EXPECT_EQ(partCodesFor(part(GetParam().part), GetParam().named), GetParam().told);
}

INSTANTIATE_TEST_SUITE_P(Table, PartCodesTold,
                         ::testing::Values(CodesCase{"at89s51", true, {0xE0, 4096}},
                                           CodesCase{"at89s52", true, {0xE1, 8192}},
                                           CodesCase{"at89s8252", false, {0xE1, 8192}},
                                           CodesCase{"at89s8252", true, {0xE1, 8192}},
                                           CodesCase{"at89s51", false, {0xE1, 8192}}));

}  // namespace
}  // namespace pelorin
