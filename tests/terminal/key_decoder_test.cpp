#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelorin {
namespace {

// Bytes that arrive together at one moment, in milliseconds.
struct Burst {
    std::string bytes;
    int atMilliseconds = 0;
};

struct DecodingCase {
    const char* name;
    std::vector<Burst> bursts;
    std::vector<std::string> keys;
    int expireAtMilliseconds = -1;  // -1: no look at the clock after the last burst
};

std::string extended(std::uint8_t scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

std::vector<std::string> decode(KeyDecoder& decoder, const DecodingCase& decodingCase) {
    for (const Burst& burst : decodingCase.bursts)
        for (const char byte : burst.bytes)
            decoder.feed(static_cast<std::uint8_t>(byte), InputTime{burst.atMilliseconds});
    if (decodingCase.expireAtMilliseconds >= 0)
        decoder.expire(InputTime{decodingCase.expireAtMilliseconds});
    std::vector<std::string> keys;
    while (const auto key = decoder.takeKey()) keys.push_back(*key);
    return keys;
}

class TerminalKeys : public ::testing::TestWithParam<DecodingCase> {};

TEST_P(TerminalKeys, BecomeThePcKeys) {
    TerminalKeyDecoder decoder;
    EXPECT_EQ(decode(decoder, GetParam()), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, TerminalKeys,
    ::testing::Values(
        DecodingCase{"PlainLetters", {{"aZ1 "}}, {"a", "Z", "1", " "}},
        DecodingCase{"EnterIsCarriageReturn", {{"\r"}}, {"\r"}},
        DecodingCase{"RuboutIsBackspace", {{"\x7f"}}, {"\x08"}},
        DecodingCase{"CtrlHIsBackspace", {{"\x08"}}, {"\x08"}},
        DecodingCase{"CtrlCFromTheTerminalIsByte3", {{"\x03"}}, {"\x03"}},
        DecodingCase{"Utf8Umlaut", {{"\xC3\xA4"}}, {"\x84"}},
        DecodingCase{"Utf8MicroSignAndSharpS", {{"\xC2\xB5\xC3\x9F"}}, {"\xE6", "\xE1"}},
        DecodingCase{"Utf8ThreeByteBoxDrawing", {{"\xE2\x95\x94"}}, {"\xC9"}},
        DecodingCase{"Utf8SplitOverTwoReads", {{"\xC3", 0}, {"\xBC", 500}}, {"\x81"}},
        DecodingCase{"Utf8OutsideTheCodePageIsDropped",
                     {{"a\xE2\x82\xAC"
                       "b"}},
                     {"a", "b"}},
        DecodingCase{"Utf8CutShortKeepsTheNextKey", {{"\xC3x"}}, {"x"}},
        DecodingCase{"StrayContinuationByteIsDropped", {{"\x80y"}}, {"y"}},
        DecodingCase{"EscapeAloneWaits", {{"\x1b", 0}}, {}, 99},
        DecodingCase{"EscapeAloneAfterTheWait", {{"\x1b", 0}}, {"\x1b"}, 100},
        DecodingCase{"EscapeThenLetterLater", {{"\x1b", 0}, {"A", 150}}, {"\x1b", "A"}},
        DecodingCase{"EscapeThenLetterAtOnceIsAltLetter", {{"\x1bx"}}, {"\x1b", "x"}},
        DecodingCase{"CursorUp", {{"\x1b[A"}}, {extended(0x48)}},
        DecodingCase{"CursorKeys",
                     {{"\x1b[B\x1b[C\x1b[D"}},
                     {extended(0x50), extended(0x4D), extended(0x4B)}},
        DecodingCase{
            "CursorKeysInApplicationMode", {{"\x1bOA\x1bOD"}}, {extended(0x48), extended(0x4B)}},
        DecodingCase{"CtrlCursorRightIgnoresTheModifier", {{"\x1b[1;5C"}}, {extended(0x4D)}},
        DecodingCase{"HomeAndEndOfXterm", {{"\x1b[H\x1b[F"}}, {extended(0x47), extended(0x4F)}},
        DecodingCase{"HomeAndEndOfVt220",
                     {{"\x1b[1~\x1b[4~\x1b[7~\x1b[8~"}},
                     {extended(0x47), extended(0x4F), extended(0x47), extended(0x4F)}},
        DecodingCase{"InsertDeletePageUpPageDown",
                     {{"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}},
                     {extended(0x52), extended(0x53), extended(0x49), extended(0x51)}},
        DecodingCase{"F1ToF4OfXterm",
                     {{"\x1bOP\x1bOQ\x1bOR\x1bOS"}},
                     {extended(0x3B), extended(0x3C), extended(0x3D), extended(0x3E)}},
        DecodingCase{"F5", {{"\x1b[15~"}}, {extended(0x3F)}},
        DecodingCase{
            "F6ToF10",
            {{"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"}},
            {extended(0x40), extended(0x41), extended(0x42), extended(0x43), extended(0x44)}},
        DecodingCase{"F11AndF12", {{"\x1b[23~\x1b[24~"}}, {extended(0x85), extended(0x86)}},
        DecodingCase{"F1OfTheLinuxConsole", {{"\x1b[[A\x1b[[E"}}, {extended(0x3B), extended(0x3F)}},
        DecodingCase{"SequenceSplitOverTwoReads", {{"\x1b[", 0}, {"3~", 40}}, {extended(0x53)}},
        DecodingCase{"UnknownSequenceIsDropped", {{"\x1b[99~x\x1b[Zy"}}, {"x", "y"}},
        DecodingCase{"OverlongSequenceIsDropped", {{"\x1b[11111111111111111111111111~z"}}, {"z"}},
        DecodingCase{"UnfinishedSequenceIsDroppedAfterTheWait", {{"\x1b[1", 0}}, {}, 100},
        DecodingCase{
            "DoubleEscapeIsEscapeThenSequence", {{"\x1b\x1b[A"}}, {"\x1b", extended(0x48)}}),
    [](const ::testing::TestParamInfo<DecodingCase>& info) { return info.param.name; });

TEST(TerminalKeyDecoder, DeadlineIsSetOnlyWhileASequenceIsOpen) {
    TerminalKeyDecoder decoder;
    EXPECT_EQ(decoder.deadline(), std::nullopt);
    decoder.feed(0x1B, InputTime{1000});
    EXPECT_EQ(decoder.deadline(), InputTime{1000} + TerminalKeyDecoder::escapeWait);
    decoder.feed('[', InputTime{1010});
    decoder.feed('A', InputTime{1020});
    EXPECT_EQ(decoder.deadline(), std::nullopt);
}

TEST(TerminalKeyDecoder, EscapeAtTheEndOfInputIsTheEscKey) {
    TerminalKeyDecoder decoder;
    decoder.feed(0x1B, InputTime{0});
    decoder.finish();
    EXPECT_EQ(decoder.takeKey(), "\x1b");
}

TEST(TerminalKeyDecoder, DiscardDropsKeysAndTheOpenSequence) {
    TerminalKeyDecoder decoder;
    for (const char byte : std::string("ab\x1b[")) decoder.feed(byte, InputTime{0});
    decoder.discard();
    decoder.feed('A', InputTime{1});
    EXPECT_EQ(decoder.takeKey(), "A");
    EXPECT_EQ(decoder.takeKey(), std::nullopt);
}

class PipedKeys : public ::testing::TestWithParam<DecodingCase> {};

TEST_P(PipedKeys, AreTheBytesWithOneEnterPerLineEnd) {
    PipedKeyDecoder decoder;
    EXPECT_EQ(decode(decoder, GetParam()), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    LineEnds, PipedKeys,
    ::testing::Values(
        DecodingCase{"LineFeed", {{"j\n"}}, {"j", "\r"}},
        DecodingCase{"CarriageReturn", {{"j\r"}}, {"j", "\r"}},
        DecodingCase{"CarriageReturnLineFeed", {{"j\r\nn\r\n"}}, {"j", "\r", "n", "\r"}},
        DecodingCase{"CarriageReturnLineFeedSplit", {{"j\r", 0}, {"\n", 10}}, {"j", "\r"}},
        DecodingCase{"EmptyLines", {{"\n\n\r\r"}}, {"\r", "\r", "\r", "\r"}},
        DecodingCase{"LineFeedCarriageReturnIsTwoEnters", {{"\n\r"}}, {"\r", "\r"}},
        DecodingCase{"EscapeAndControlBytesAreKeysThemselves",
                     {{"\x1b[A\x03\x7f"}},
                     {"\x1b", "[", "A", "\x03", "\x7f"}},
        DecodingCase{"HighBytesPassUnchanged", {{"\x84\xC3"}}, {"\x84", "\xC3"}}),
    [](const ::testing::TestParamInfo<DecodingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace pelorin
