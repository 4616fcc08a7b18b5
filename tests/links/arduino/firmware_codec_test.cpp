#include "links/arduino/firmware_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "links/arduino/board_frames.h"

namespace pelorin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Result = DecodedAnswer::Result;
using testing::answerFrame;

// The version request as the firmware on simavr answered it: the check is avr-libc's
// _crc8_ccitt_update over the length and the body.
TEST(FirmwareCodec, TheVersionRequestIsFramedWithLengthAndCheck) {
    EXPECT_EQ(versionRequest(), (Bytes{0xA5, 0x02, 0x00, 0x01, 0x01, 0x3E}));
    // The CRC-8 check value of "123456789" for polynomial 07h from 00h.
    const Bytes digits{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(frameCheck(digits), 0xF4);
}

// Bytes that start one of the ArduinoISP sketch's commands ('0' '1' 'A' 'B' 'E' 'P' 'U' 'V' 'Q',
// 60h, 61h, 64h, 74h, 75h). The sketch takes an unknown byte with the one after it: the probe
// is read in pairs, none may start a command (a 'P' would reset the target, a 'B' would swallow
// the next twenty bytes), and a pair is answered NOSYNC or UNKNOWN.
TEST(FirmwareCodec, TheVersionRequestStartsNoCommandOfTheSketch) {
    const Bytes commands{0x30, 0x31, 0x41, 0x42, 0x45, 0x50, 0x51,
                         0x55, 0x56, 0x60, 0x61, 0x64, 0x74, 0x75};
    const Bytes probe = versionRequest();
    ASSERT_EQ(probe.size() % 2, 0u);
    for (std::size_t index = 0; index < probe.size(); index += 2)
        EXPECT_EQ(std::count(commands.begin(), commands.end(), probe[index]), 0) << index;
}

TEST(FirmwareCodec, AWholeAnswerIsTakenAndWhatFollowsLeftForTheNext) {
    Bytes received = answerFrame({0x00, 0x69});
    received.push_back(0x5A);
    const DecodedAnswer decoded = decodeAnswer(received);
    EXPECT_EQ(decoded.result, Result::whole);
    EXPECT_EQ(decoded.consumed, 6u);
    EXPECT_EQ(decoded.body, (Bytes{0x00, 0x69}));
}

TEST(FirmwareCodec, EveryPartOfAnAnswerAsksForMore) {
    const Bytes whole = answerFrame({0x00, 0x01, 0x02});
    for (std::size_t length = 0; length < whole.size(); ++length)
        EXPECT_EQ(decodeAnswer(std::span(whole).first(length)).result, Result::incomplete)
            << length;
}

struct GarbledCase {
    const char* name;
    std::size_t index;
    std::uint8_t value;
};

class GarbledAnswer : public ::testing::TestWithParam<GarbledCase> {};

// One byte changed anywhere, a start that is not the answer's, a length of 0 or above the
// largest answer: nothing of it is taken.
TEST_P(GarbledAnswer, IsRefused) {
    Bytes answer = answerFrame({0x00, 0x12, 0x34});
    answer[GetParam().index] = GetParam().value;
    EXPECT_EQ(decodeAnswer(answer).result, Result::garbled);
}

INSTANTIATE_TEST_SUITE_P(Changes, GarbledAnswer,
                         ::testing::Values(GarbledCase{"RequestStart", 0, 0xA5},
                                           GarbledCase{"ZeroLength", 1, 0x00},
                                           GarbledCase{"LengthTooLarge", 2, 0x10},
                                           GarbledCase{"BodyByte", 4, 0x13},
                                           GarbledCase{"Check", 6, 0x00}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FirmwareCodec, AVersionAnswerSaysProtocolFirmwareAndLargestRequest) {
    const auto version = versionOfAnswer(Bytes{0x00, 0x01, 0x01, 0x02, 0xE0, 0x01});
    ASSERT_TRUE(version);
    EXPECT_EQ(version->protocol, 1);
    EXPECT_EQ(version->major, 1);
    EXPECT_EQ(version->minor, 2);
    EXPECT_EQ(version->largestRequestBody, 480);
    EXPECT_FALSE(versionOfAnswer(Bytes{0x03}));
}

// A frame's flags carry its length and what follows: a one-byte answer, a long answer with its
// count, a wait; the numbers low byte first.
TEST(FirmwareCodec, AnExchangeCarriesEachFrameWithItsAnswerAndWait) {
    ExchangeRequest request;
    const Bytes write{0x42, 0x10, 0x99};
    const Bytes read{0x41, 0x10};
    const Bytes page{0x30, 0x05};
    ASSERT_TRUE(request.add({.sent = write, .answerBytes = 0, .waitUs = 0x01020304}));
    ASSERT_TRUE(request.add({.sent = read, .answerBytes = 1}));
    ASSERT_TRUE(request.add({.sent = page, .answerBytes = 256}));
    EXPECT_EQ(request.body(), (Bytes{0x04,                                            //
                                     0x23, 0x04, 0x03, 0x02, 0x01, 0x42, 0x10, 0x99,  //
                                     0x0A, 0x41, 0x10,                                //
                                     0x12, 0x00, 0x01, 0x30, 0x05}));
    EXPECT_EQ(request.answerBytes(), 257u);
}

// Two page reads fit one answer, a third does not; many byte reads end at the request's size,
// each after the first carrying only its last byte sent where the others are the same.
TEST(FirmwareCodec, AnExchangeEndsWhereTheBoardsLimitsWould) {
    const Bytes page{0x30, 0x00};
    ExchangeRequest pages;
    EXPECT_TRUE(pages.add({.sent = page, .answerBytes = 256}));
    EXPECT_TRUE(pages.add({.sent = page, .answerBytes = 256}));
    EXPECT_FALSE(pages.add({.sent = page, .answerBytes = 256}));
    ExchangeRequest reads;
    std::vector<Bytes> frames;
    for (int address = 0; address < 300; ++address)
        frames.push_back({0x20, 0x00, static_cast<std::uint8_t>(address)});
    std::size_t added = 0;
    while (added < frames.size() && reads.add({.sent = frames[added], .answerBytes = 1})) ++added;
    // The command, the first frame whole (flags and 3 bytes), then 2 bytes a frame.
    EXPECT_EQ(added, 1 + (firmware::largestRequestBody - 1 - 4) / 2);
    EXPECT_EQ(std::vector(reads.body().begin(), reads.body().begin() + 7),
              (Bytes{0x04, 0x0B, 0x20, 0x00, 0x00, 0x4B, 0x01}));
}

// An item leaves out what the board makes of its write frame: the read frame (the write's first
// bytes, 40h turned into 20h) and the value (the byte written); a byte that is only read
// carries both.
TEST(FirmwareCodec, AWriteBlockTakesItemsOfItsShapeUpToItsLimit) {
    WriteBlockRequest request({.writeBytes = 4,
                               .readBytes = 3,
                               .pollAfterEveryByte = true,
                               .readXor = 0x60,
                               .writeWaitUs = 426,
                               .windowUs = 1'000'000});
    const Bytes write{0x40, 0x00, 0x07, 0x5A};
    const Bytes read{0x20, 0x00, 0x07};
    const Bytes otherRead{0x20, 0x00, 0x08};
    const Bytes shortRead{0x01, 0x07};
    EXPECT_TRUE(request.add({.write = write, .read = read, .expected = 0x5A}));
    EXPECT_TRUE(request.add({.write = {}, .read = read, .expected = 0xFF}));
    EXPECT_TRUE(request.add({.write = write, .read = otherRead, .expected = 0x5B}));
    EXPECT_FALSE(request.add({.write = write, .read = shortRead, .expected = 0x5A}));
    EXPECT_EQ(request.body(), (Bytes{0x05, 0x04, 0x03, 0x01, 0x60, 0xAA, 0x01, 0x00, 0x00,
                                     0x40, 0x42, 0x0F, 0x00, 0x07, 0x40, 0x00, 0x07, 0x5A,  //
                                     0x00, 0x20, 0x00, 0x07, 0xFF,                          //
                                     0x01, 0x40, 0x00, 0x07, 0x5A, 0x20, 0x00, 0x08, 0x5B}));
    while (request.add({.write = {}, .read = read, .expected = 0xFF})) {
    }
    EXPECT_EQ(request.items(), std::size_t{firmware::maximumBlockItems});
}

}  // namespace
}  // namespace pelorin
