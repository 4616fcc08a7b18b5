#include "console/value_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <variant>

#include "errors/numbered_error.h"
#include "fakes/fake_keyboard.h"
#include "fakes/headless_display.h"

namespace pelorin {
namespace {

// Collects print items as they would go to a file.
struct PrintedItems {
    std::string text;
    void printText(std::string_view item) { text += item; }
};

using AnyNumber = std::variant<std::int16_t, std::int32_t, float, double>;

struct PrintNumberCase {
    const char* description;
    AnyNumber value;
    std::string written;
};

class PrintNumberTest : public ::testing::TestWithParam<PrintNumberCase> {};

TEST_P(PrintNumberTest, WritesSignPositionDigitsAndOneSpace) {
    PrintedItems items;
    std::visit([&](auto value) { printNumber(items, value); }, GetParam().value);
    EXPECT_EQ(items.text, GetParam().written) << GetParam().description;
}

INSTANTIATE_TEST_SUITE_P(
    ValueText, PrintNumberTest,
    ::testing::Values(
        PrintNumberCase{"16-bit 5", std::int16_t{5}, " 5 "},
        PrintNumberCase{"16-bit -5", std::int16_t{-5}, "-5 "},
        PrintNumberCase{"16-bit 0", std::int16_t{0}, " 0 "},
        PrintNumberCase{"16-bit 888", std::int16_t{888}, " 888 "},
        PrintNumberCase{"16-bit lowest", std::int16_t{-32768}, "-32768 "},
        PrintNumberCase{"32-bit 500000", std::int32_t{500000}, " 500000 "},
        PrintNumberCase{"32-bit -500000", std::int32_t{-500000}, "-500000 "},
        PrintNumberCase{"32-bit 0", std::int32_t{0}, " 0 "},
        PrintNumberCase{"32-bit lowest", std::numeric_limits<std::int32_t>::min(), "-2147483648 "},
        PrintNumberCase{"single 2.469134", 2.469134f, " 2.469134 "},
        PrintNumberCase{"single 0.1", 0.1f, " .1 "}, PrintNumberCase{"single 66", 66.0f, " 66 "},
        PrintNumberCase{"single 1/3", 1.0f / 3.0f, " .3333333 "},
        PrintNumberCase{"single 10^8", 1e8f, " 1E+08 "},
        PrintNumberCase{"single 10^-8", 1e-8f, " 1E-08 "}, PrintNumberCase{"single 0", 0.0f, " 0 "},
        PrintNumberCase{"single negative zero", -0.0f, " 0 "},
        PrintNumberCase{"single -2.5", -2.5f, "-2.5 "},
        PrintNumberCase{"single exact half rounds up from an even digit", 1234567.5f, " 1234568 "},
        PrintNumberCase{"single exact half rounds up from an odd digit", 1234568.5f, " 1234569 "},
        PrintNumberCase{"single rounding carries through every digit", 0.01f, " .01 "},
        PrintNumberCase{"single eight whole digits", 12345678.0f, " 1.234568E+07 "},
        PrintNumberCase{"single 10^7", 1e7f, " 1E+07 "},
        PrintNumberCase{"single last digit seven places right of the point", 0.0000015f,
                        " .0000015 "},
        PrintNumberCase{"single last digit eight places right of the point", 1.5e-7f, " 1.5E-07 "},
        PrintNumberCase{"single largest", std::numeric_limits<float>::max(), " 3.402823E+38 "},
        PrintNumberCase{"single infinity", std::numeric_limits<float>::infinity(), " INF "},
        PrintNumberCase{"double check number 71428", 71428.0, " 71428 "},
        PrintNumberCase{"double check number of the largest count", 306783378.0, " 306783378 "},
        PrintNumberCase{"double check number of a negative count", -71428.0, "-71428 "},
        PrintNumberCase{"double check number 0", 0.0, " 0 "},
        PrintNumberCase{"double whole number ending in zeros", 71400.0, " 71400 "},
        PrintNumberCase{"double sixteen whole digits", 1234567890123456.0, " 1234567890123456 "},
        PrintNumberCase{"double exact half at the seventeenth digit rounds up", 1125899906842624.5,
                        " 1125899906842625 "},
        PrintNumberCase{"double 10^16", 1e16, " 1D+16 "},
        PrintNumberCase{"double 0.1", 0.1, " .1 "},
        PrintNumberCase{"double three-digit exponent", 1e100, " 1D+100 "},
        PrintNumberCase{"double negative three-digit exponent", -2.5e-100, "-2.5D-100 "},
        PrintNumberCase{"double smallest", std::numeric_limits<double>::denorm_min(),
                        " 4.940656458412465D-324 "}));

TEST(ValueText, NumberTextHasNoTrailingSpace) {
    EXPECT_EQ(numberText(std::int16_t{1}), " 1");
    EXPECT_EQ(numberText(0.5f), " .5");
}

TEST(ValueText, HexTextIsUpperCaseWithoutLeadingZeros) {
    const struct {
        std::uint32_t value;
        const char* text;
    } cases[] = {{0, "0"},
                 {255, "FF"},
                 {888, "378"},
                 {8200, "2008"},
                 {static_cast<std::uint16_t>(std::int16_t{-1}), "FFFF"},
                 {4294967295u, "FFFFFFFF"}};
    for (const auto& testCase : cases) EXPECT_EQ(hexText(testCase.value), testCase.text);
}

TEST(ValueText, UpperCaseChangesOnlyLettersAToZ) {
    EXPECT_EQ(upperCase("abz-AZ09"), "ABZ-AZ09");
    EXPECT_EQ(upperCase("`{\x84\x94\x81"), "`{\x84\x94\x81");
}

// Prints on a row filled with x, so that the spaces that the format writes show.
std::string formattedOnConsole(std::string_view format, std::string_view text) {
    testing::HeadlessDisplay display;
    testing::ScriptedKeyboard keyboard;
    Console console(display, keyboard);
    console.clearScreen();
    console.printText(std::string(20, 'x'));
    console.locate(1, 1);
    printFormatted(console, format, text);
    std::string row = testing::rowText(console.screen(), 1);
    EXPECT_EQ(console.screen().cursorRow, 1);
    return row.substr(0, static_cast<std::size_t>(console.screen().cursorColumn - 1));
}

TEST(ValueText, PrintFormattedFillsOrCutsTheTextToTheFieldWidth) {
    const std::string rowLabel = " \\  \\ ";
    const struct {
        const char* text;
        const char* written;
    } cases[] = {{"", "      "},
                 {"0", " 0    "},
                 {"1A0", " 1A0  "},
                 {"2008", " 2008 "},
                 {"12345", " 1234 "}};
    for (const auto& testCase : cases)
        EXPECT_EQ(formattedOnConsole(rowLabel, testCase.text), testCase.written) << testCase.text;
}

TEST(ValueText, PrintFormattedReadsAnyFormatWithOneStringField) {
    const struct {
        const char* format;
        const char* written;
    } cases[] = {
        {"<\\\\>", "<ab>"},
        {"\\      \\", "abcde   "},
        {"a\\ b\\ \\|", "a\\ babc|"},
        {"[\\ \\]\\  \\ after", "[abc]"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(formattedOnConsole(testCase.format, "abcde"), testCase.written)
            << testCase.format;
}

TEST(ValueText, PrintFormattedWithoutAFieldRaisesError5) {
    testing::HeadlessDisplay display;
    testing::ScriptedKeyboard keyboard;
    Console console(display, keyboard);
    try {
        printFormatted(console, "\\ x\\", "text");
        FAIL() << "no error raised";
    } catch (const NumberedError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::illegalFunctionCall);
    }
}

}  // namespace
}  // namespace pelorin
