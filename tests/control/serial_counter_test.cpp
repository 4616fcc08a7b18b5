#include "control/serial_counter.h"

#include <gtest/gtest.h>

#include <limits>

#include "errors/refusal.h"
#include "fakes/memory_files.h"

namespace pelorin {
namespace {

using testing::MemoryFiles;

struct CounterCase {
    const char* name;
    std::optional<std::string> before;  // nothing: no file
    std::uint64_t largest;
    SerialNumberTake take;
    std::string after;
};

class SerialCounter : public ::testing::TestWithParam<CounterCase> {};

TEST_P(SerialCounter, TakesTheNumberThatFitsAndLeavesTheNextInOneTurn) {
    MemoryFiles files;
    if (GetParam().before) files.files["N.SER"] = *GetParam().before;
    const SerialNumberTake take = takeSerialNumber(files, "N.SER", GetParam().largest);
    EXPECT_EQ(take.number, GetParam().take.number);
    EXPECT_EQ(take.taken, GetParam().take.taken);
    EXPECT_EQ(take.digits, GetParam().take.digits);
    EXPECT_EQ(files.files["N.SER"], GetParam().after);
    EXPECT_EQ(files.turns["N.SER"], 1);
}

constexpr std::uint64_t largestOfAll = std::numeric_limits<std::uint64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Files, SerialCounter,
    ::testing::Values(
        CounterCase{"MissingMeansOne", std::nullopt, 255, {1, true, "1"}, "2\r\n"},
        CounterCase{"EmptyMeansOne", "", 255, {1, true, "1"}, "2\r\n"},
        CounterCase{"AsWritten", "41\r\n", 255, {41, true, "41"}, "42\r\n"},
        CounterCase{"HandEditedWithBlanks", "  007 \n", 255, {7, true, "7"}, "8\r\n"},
        CounterCase{"LargestThatFits", "255\r\n", 255, {255, true, "255"}, "256\r\n"},
        CounterCase{"TooLargeStaysInTheFile", "256\r\n", 255, {256, false, "256"}, "256\r\n"},
        // The largest number fits eight bytes; it was refused as if it overflowed them.
        CounterCase{"TheLargestOfAllIsTakenAndLeavesTheOneAfterIt",
                    std::to_string(largestOfAll),
                    largestOfAll,
                    {largestOfAll, true, "18446744073709551615"},
                    "18446744073709551616\r\n"},
        CounterCase{"TheOneAfterTheLargestOfAllFitsNoPlace",
                    "18446744073709551616\r\n",
                    largestOfAll,
                    {0, false, "18446744073709551616"},
                    "18446744073709551616\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SerialCounterFile, ThatHoldsNoNumberIsRefusedWithWhatItHolds) {
    for (const char* text : {"abc\r\n", "-1\r\n", "1 2\r\n", "99999999999999999999999\r\n"}) {
        MemoryFiles files;
        files.files["N.SER"] = text;
        try {
            takeSerialNumber(files, "N.SER", 255);
            FAIL() << text;
        } catch (const Refusal& refusal) {
            EXPECT_EQ(refusal.lines().at(0).rfind("N.SER h\x84lt keine Seriennummer: \"", 0), 0u)
                << refusal.lines().at(0);
        }
        EXPECT_EQ(files.files["N.SER"], text) << "left as it was";
    }
}

}  // namespace
}  // namespace pelorin
