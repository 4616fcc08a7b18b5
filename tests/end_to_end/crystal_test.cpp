#include <gtest/gtest.h>

#include <string>

#include "end_to_end/program_run.h"
#include "end_to_end/programmed_memory.h"

namespace pelorin {
namespace {

using testing::deviceSettings;
using testing::runPiped;

struct RefusedCrystal {
    const char* name;
    const char* part;
    const char* crystal;
    std::string errors;
};

class RefusedCrystalEndToEnd : public ::testing::TestWithParam<RefusedCrystal> {};

// Before anything opens: not even the memory file is created.
TEST_P(RefusedCrystalEndToEnd, EndsTheRunBeforeAnythingOpens) {
    testing::RunDirectory directory;
    const auto run = runPiped(directory, {"blinker"}, "",
                              deviceSettings(directory, {{"PELORIN_DEVICE", GetParam().part},
                                                         {"PELORIN_CRYSTAL", GetParam().crystal}}));

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, GetParam().errors);
    EXPECT_FALSE(directory.holds("flash.hex"));
}

std::string notANumber(const std::string& value) {
    return "pelorin: PELORIN_CRYSTAL=" + value +
           ": erwartet den Quarz des Zielsystems in MHz, mit Dezimalpunkt und ohne Einheit, "
           "z. B. 11.0592, 12 oder 24\n";
}

std::string outOfRange(const std::string& value, const std::string& range) {
    return "pelorin: PELORIN_CRYSTAL=" + value + ": der " + range +
           ".\npelorin: Abhilfe: den Quarz der Zielplatine in MHz angeben oder PELORIN_CRYSTAL "
           "weglassen.\n";
}

INSTANTIATE_TEST_SUITE_P(
    Values, RefusedCrystalEndToEnd,
    ::testing::Values(RefusedCrystal{"Zero", "at89s52", "0", notANumber("0")},
                      RefusedCrystal{"Negative", "at89s52", "-12", notANumber("-12")},
                      RefusedCrystal{"Comma", "at89s52", "11,0592", notANumber("11,0592")},
                      RefusedCrystal{"Unit", "at89s51", "12MHz", notANumber("12MHz")},
                      RefusedCrystal{"AboveTheS52", "at89s52", "40",
                                     outOfRange("40", "AT89S52 l\u00E4uft mit 3 bis 33 MHz")},
                      RefusedCrystal{"BelowTheS51", "at89s51", "2.4576",
                                     outOfRange("2.4576", "AT89S51 l\u00E4uft mit 3 bis 33 MHz")},
                      RefusedCrystal{
                          "AboveTheDefaultPart", "", "33",
                          outOfRange("33", "AT89S8252 l\u00E4uft mit h\u00F6chstens 24 MHz")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelorin
