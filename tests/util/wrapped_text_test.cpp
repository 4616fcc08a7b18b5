#include "util/wrapped_text.h"

#include <gtest/gtest.h>

#include <string>

namespace pelorin {
namespace {

struct WrapCase {
    const char* name;
    std::string text;
    std::string wrapped;
};

const std::string lead = "pelorin: ";
const std::string indent(lead.size(), ' ');
const std::string eightyColumns = std::string(69, 'a') + " b";  // with the lead

class WrappedText : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrappedText, KeepsWithinSeventyNineColumns) {
    EXPECT_EQ(wrappedText(GetParam().text, lead, indent), GetParam().wrapped);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WrappedText,
    ::testing::Values(
        // A line that fits keeps its blanks, as a list indented below a heading does.
        WrapCase{"FittingLineStaysAsItIs", "  a  b", lead + "  a  b\n"},
        WrapCase{"SeventyNineColumnsFit", std::string(70, 'a'), lead + std::string(70, 'a') + "\n"},
        WrapCase{"EightyColumnsBreakAtTheLastBlank", eightyColumns,
                 lead + std::string(69, 'a') + "\n" + indent + "b\n"},
        WrapCase{"LongLineGoesOnUnderItsFirstWord",
                 "M\x94gliche Werte: absent, locked, locked=MODE (2 bis 4), slow, stuck=ADDR "
                 "(hexadezimal, 0 bis 1FFF).",
                 lead + "M\x94gliche Werte: absent, locked, locked=MODE (2 bis 4), slow,\n" +
                     indent + "stuck=ADDR (hexadezimal, 0 bis 1FFF).\n"},
        // A path can't be broken: it stands whole, the words around it on lines of their own.
        WrapCase{"WordLongerThanALineStandsAlone", "x " + std::string(90, 'p') + " y",
                 lead + "x\n" + indent + std::string(90, 'p') + "\n" + indent + "y\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelorin
