#include "util/cp437.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace pelorin {
namespace {

struct GlyphCase {
    std::uint8_t code;
    std::string utf8;
};

class Cp437Glyph : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(Cp437Glyph, IsTheCharacterThePcShows) {
    EXPECT_EQ(cp437Utf8(GetParam().code), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Codes, Cp437Glyph,
                         ::testing::Values(GlyphCase{'A', "A"}, GlyphCase{0x84, "ä"},
                                           GlyphCase{0x94, "ö"}, GlyphCase{0x81, "ü"},
                                           GlyphCase{0x9A, "Ü"}, GlyphCase{0xE1, "ß"},
                                           GlyphCase{0xE6, "µ"},  // the micro sign, not mu
                                           GlyphCase{0xC9, "╔"}, GlyphCase{0xFF, "\u00A0"},
                                           GlyphCase{0x01, "☺"}, GlyphCase{0x7F, "⌂"}));

TEST(Cp437, EveryCodeComesBackFromItsCharacter) {
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(cp437FromCodePoint(cp437CodePoint(static_cast<std::uint8_t>(code))), code);
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoCode) {
    EXPECT_EQ(cp437FromCodePoint(U'€'), std::nullopt);
}

struct CommandWordCase {
    const char* name;
    std::string utf8;
    std::string cp437;
};

void PrintTo(const CommandWordCase& given, std::ostream* out) {
    *out << given.name;
}

class Cp437FromUtf8 : public ::testing::TestWithParam<CommandWordCase> {};

TEST_P(Cp437FromUtf8, TurnsCharactersOfTheCodePageIntoTheirCodesAndKeepsTheRest) {
    EXPECT_EQ(cp437FromUtf8(GetParam().utf8), GetParam().cp437);
}

INSTANTIATE_TEST_SUITE_P(
    Words, Cp437FromUtf8,
    ::testing::Values(CommandWordCase{"ascii", "-LPT1 prog.hex", "-LPT1 prog.hex"},
                      CommandWordCase{"umlauts", "t\u00E4st\u00DC\u00DF", "t\x84st\x9A\xE1"},
                      CommandWordCase{"threeByteCharacter", "\u2591x", "\xB0x"},
                      CommandWordCase{"notInTheCodePage", "a\u20ACb\U0001F600c",
                                      "a\u20ACb\U0001F600c"},
                      CommandWordCase{"latin1ByteThatIsNoUtf8", "t\xE4st", "t\xE4st"},
                      CommandWordCase{"sequenceCutShort", "\xC3", "\xC3"},
                      CommandWordCase{"leadWithoutContinuation", "\xC3x\u00E4", "\xC3x\x84"},
                      CommandWordCase{"strayContinuationByte", "\x84\u00E4", "\x84\x84"},
                      CommandWordCase{"overlongSlash", "\xC0\xAF", "\xC0\xAF"},
                      CommandWordCase{"surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
                      CommandWordCase{"aboveUnicode", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80"}),
    [](const ::testing::TestParamInfo<CommandWordCase>& info) { return info.param.name; });

class Cp437WithStandIn : public ::testing::TestWithParam<CommandWordCase> {};

TEST_P(Cp437WithStandIn, ShowsWhatTheCodePageLacksAsAQuestionMark) {
    EXPECT_EQ(cp437WithStandIn(GetParam().utf8), GetParam().cp437);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Cp437WithStandIn,
    ::testing::Values(CommandWordCase{"ascii", "fw/my prog.hex", "fw/my prog.hex"},
                      CommandWordCase{"umlauts", "t\u00E4st/\u00DC\u00DF", "t\x84st/\x9A\xE1"},
                      CommandWordCase{"notInTheCodePage", "n\u20ACme/\U0001F600", "n?me/?"},
                      CommandWordCase{"latin1ByteThatIsNoUtf8", "t\xE4st", "t?st"},
                      CommandWordCase{"sequenceCutShort", "a\xE2\x82", "a??"},
                      CommandWordCase{"overlongSlash", "\xC0\xAF", "??"}),
    [](const ::testing::TestParamInfo<CommandWordCase>& info) { return info.param.name; });

}  // namespace
}  // namespace pelorin
