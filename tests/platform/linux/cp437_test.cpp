#include "platform/linux/cp437.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

struct Cp437Case {
    std::string cp437;
    std::string utf8;
};

class Cp437Text : public ::testing::TestWithParam<Cp437Case> {};

TEST_P(Cp437Text, BecomesItsUtf8Spelling) {
    EXPECT_EQ(cp437ToUtf8(GetParam().cp437), GetParam().utf8);
}

TEST_P(Cp437Text, ComesBackFromItsUtf8Spelling) {
    EXPECT_EQ(utf8ToCp437(GetParam().utf8), GetParam().cp437);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, Cp437Text,
    ::testing::Values(Cp437Case{"PROG.HEX", "PROG.HEX"},
                      Cp437Case{"Z\x84hlergebnis f\x81r 5s", "Zählergebnis für 5s"},
                      Cp437Case{"\x94\x9A\x8E\x99\xE1", "öÜÄÖß"},
                      Cp437Case{"\xE6s", "µs"},  // the micro sign, not the Greek letter mu
                      Cp437Case{"\x80\x9E\x9F", "Ç₧ƒ"},
                      Cp437Case{"\xC9\xCD\xBB", "╔═╗"},
                      Cp437Case{"\xFE\xFF", "■\u00A0"}));

TEST(Cp437, EveryByteSurvivesTheRoundTrip) {
    std::string allBytes;
    for (int value = 0; value < 256; ++value) allBytes += static_cast<char>(value);
    EXPECT_EQ(utf8ToCp437(cp437ToUtf8(allBytes)), allBytes);
}

TEST(Cp437, UnshowableOrMalformedUtf8BecomesQuestionMarks) {
    EXPECT_EQ(utf8ToCp437("€"), "?");              // exists in Unicode, not in code page 437
    EXPECT_EQ(utf8ToCp437("a\xC3"), "a?");          // a sequence cut off at the end
    EXPECT_EQ(utf8ToCp437("\xC3(b"), "?(b");        // a lead byte without its continuation
    EXPECT_EQ(utf8ToCp437("\xE0\x83\xA4"), "???");  // ä in an overlong three-byte form
    EXPECT_EQ(utf8ToCp437("\x81"), "?");            // a continuation byte on its own
}

}  // namespace
}  // namespace pelorin
