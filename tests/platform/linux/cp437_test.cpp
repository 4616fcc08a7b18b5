#include "platform/linux/cp437.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace pelorin
