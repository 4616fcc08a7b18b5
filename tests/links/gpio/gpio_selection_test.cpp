#include "links/gpio/gpio_selection.h"

#include <gtest/gtest.h>

#include "errors/refusal.h"

namespace pelorin {
namespace {

GpioLineChoice number(std::uint32_t offset) {
    return {offset, ""};
}
GpioLineChoice named(const std::string& name) {
    return {std::nullopt, name};
}

// The lines in the order mosi, reset, sck, miso.
GpioSelection selection(const std::string& chip, GpioLineChoice mosi, GpioLineChoice reset,
                        GpioLineChoice sck, GpioLineChoice miso) {
    return {chip, {mosi, reset, sck, miso}};
}

struct SelectionCase {
    const char* text;
    GpioSelection expected;
};

class GpioSelectionParse : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(GpioSelectionParse, GivesTheChipAndLinesNamedAndKeepsTheDefaultsOfTheRest) {
    EXPECT_EQ(parseGpioSelection(GetParam().text), GetParam().expected);
}

const GpioLineChoice mosi10 = number(10), reset25 = number(25), sck11 = number(11),
                     miso9 = number(9);

INSTANTIATE_TEST_SUITE_P(
    Texts, GpioSelectionParse,
    ::testing::Values(
        SelectionCase{"", selection("", mosi10, reset25, sck11, miso9)},
        SelectionCase{"gpiochip0:mosi=10,miso=9,sck=11,reset=25",
                      selection("gpiochip0", mosi10, reset25, sck11, miso9)},
        SelectionCase{"gpiochip2", selection("gpiochip2", mosi10, reset25, sck11, miso9)},
        SelectionCase{"4", selection("4", mosi10, reset25, sck11, miso9)},
        SelectionCase{"pinctrl-rp1", selection("pinctrl-rp1", mosi10, reset25, sck11, miso9)},
        SelectionCase{"reset=24", selection("", mosi10, number(24), sck11, miso9)},
        SelectionCase{":sck=GPIO21,miso=0",
                      selection("", mosi10, reset25, named("GPIO21"), number(0))},
        SelectionCase{"1:reset=SPI_CE0_N,mosi=4294967295",
                      selection("1", number(4294967295u), named("SPI_CE0_N"), sck11, miso9)},
        SelectionCase{"gpiochip0:mosi=007",
                      selection("gpiochip0", number(7), reset25, sck11, miso9)}));

struct MalformedCase {
    const char* text;
    const char* problem;
    const char* shownText = nullptr;  // the text as shown, where it is not the text itself
};

class GpioSelectionRefusal : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(GpioSelectionRefusal, NamesTheTextItsProblemAndTheFormExpected) {
    try {
        parseGpioSelection(GetParam().text);
        FAIL() << "accepted " << GetParam().text;
    } catch (const Refusal& refused) {
        ASSERT_EQ(refused.lines().size(), 3u);
        const std::string message = refused.lines().front();
        const char* shownText = GetParam().shownText ? GetParam().shownText : GetParam().text;
        EXPECT_EQ(message.find("PELORIN_GPIO=" + std::string(shownText) + ": "), 0u) << message;
        EXPECT_NE(message.find(GetParam().problem), std::string::npos) << message;
        EXPECT_EQ(refused.lines()[1], "Beispiel: gpiochip0:mosi=10,miso=9,sck=11,reset=25");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GpioSelectionRefusal,
    ::testing::Values(
        MalformedCase{"gpiochip0:cs=8", "\"cs\" ist keine der Rollen mosi, miso, sck, reset"},
        MalformedCase{"gpiochip0:", "\"\" hat kein =LEITUNG"},
        MalformedCase{"mosi=10,", "\"\" hat kein =LEITUNG"},
        MalformedCase{"mosi=10,sck", "\"sck\" hat kein =LEITUNG"},
        MalformedCase{"mosi=10,mosi=11", "mosi ist zweimal angegeben"},
        MalformedCase{"miso=", "miso braucht eine Leitungsnummer oder einen Leitungsnamen"},
        MalformedCase{"sck=GPIO 11", "sck braucht eine Leitungsnummer"},
        MalformedCase{"mosi=4294967296", "mosi: die Leitungsnummer 4294967296 ist zu gro\xE1"},
        MalformedCase{"MOSI=10", "\"MOSI\" ist keine der Rollen"},
        // Typed in UTF-8, shown in code page 437 as every screen text.
        MalformedCase{"m\u00F6si=1", "\"m\x94si\" ist keine der Rollen", "m\x94si=1"},
        MalformedCase{"/dev/gpiochip0", "\"/dev/gpiochip0\" ist kein Chipname"},
        // Shown as every value a refusal repeats: without control characters, shortened.
        MalformedCase{"chip\tzero", "ist kein Chipname", "chip?zero"},
        MalformedCase{"a-label-longer-than-the-kernel-keeps:mosi=1", "ist kein Chipname",
                      "a-label-longer-than-the-kernel..."}));

}  // namespace
}  // namespace pelorin
