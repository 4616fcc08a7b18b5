#include "files/dos_path.h"

#include <gtest/gtest.h>

#include "errors/numbered_error.h"

namespace pelorin {
namespace {

struct ParseCase {
    std::string dosName;
    bool absolute;
    std::vector<std::string> components;
};

void PrintTo(const ParseCase& parse, std::ostream* out) {
    *out << '"' << parse.dosName << '"';
}

class DosPathParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DosPathParsing, SplitsTheNameIntoUtf8Components) {
    const DosPath parsed = parseDosPath(GetParam().dosName);
    EXPECT_EQ(parsed.absolute, GetParam().absolute);
    EXPECT_EQ(parsed.components, GetParam().components);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DosPathParsing,
    ::testing::Values(
        ParseCase{"PROG.HEX", false, {"PROG.HEX"}},
        ParseCase{"C:\\WORK\\PROG.HEX", true, {"WORK", "PROG.HEX"}},
        ParseCase{"c:\\WORK\\PROG.HEX", true, {"WORK", "PROG.HEX"}},
        ParseCase{"C:PROG.HEX", false, {"PROG.HEX"}},  // a drive without a separator is relative
        ParseCase{"\\WORK\\PROG.HEX", true, {"WORK", "PROG.HEX"}},
        ParseCase{"WORK/SUB\\PROG.HEX", false, {"WORK", "SUB", "PROG.HEX"}},
        ParseCase{"\\\\WORK\\\\PROG.HEX", true, {"WORK", "PROG.HEX"}},
        ParseCase{"..\\PROG.HEX", false, {"..", "PROG.HEX"}},
        ParseCase{"1:PROG.HEX", false, {"1:PROG.HEX"}},  // no drive letter, so the colon stays
        ParseCase{"D:\\PR\x9A"
                  "FUNG\\\x84.HEX",
                  true,
                  {"PRÜFUNG", "ä.HEX"}},
        ParseCase{"\x7F\x01.HEX", false, {"\x7F\x01.HEX"}}));  // ASCII bytes are not screen glyphs

class DosPathRefusal : public ::testing::TestWithParam<std::string> {};

TEST_P(DosPathRefusal, RaisesBadFileName) {
    try {
        parseDosPath(GetParam());
        FAIL() << "accepted a name that names no file";
    } catch (const NumberedError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::badFileName);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, DosPathRefusal,
                         ::testing::Values(std::string(""), std::string("C:"), std::string("\\"),
                                           std::string("C:\\"), std::string("WORK\\"),
                                           std::string("PROG\0.HEX", 9)));

struct MatchCase {
    std::string component;
    std::vector<std::string> entries;
    std::optional<std::string> expected;
};

void PrintTo(const MatchCase& match, std::ostream* out) {
    *out << '"' << match.component << '"';
}

class DosEntryMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(DosEntryMatching, FindsTheEntryThatTheComponentStandsFor) {
    EXPECT_EQ(matchingEntry(GetParam().component, GetParam().entries), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, DosEntryMatching,
    ::testing::Values(
        MatchCase{"PROG.HEX", {"other.hex", "prog.hex"}, "prog.hex"},
        MatchCase{"Pelorin.par", {"PELORIN.PAR"}, "PELORIN.PAR"},
        MatchCase{"PROG.HEX", {"prog.hex", "Prog.Hex"}, std::nullopt},            // ambiguous
        MatchCase{"Prog.Hex", {"prog.hex", "Prog.Hex", "PROG.HEX"}, "Prog.Hex"},  // exact wins
        MatchCase{"PROG.HEX", {"prog.hexe", "rog.hex"}, std::nullopt},
        MatchCase{"PROG.HEX", {}, std::nullopt},
        MatchCase{"PRÜFUNG.HEX", {"prüfung.hex"}, "prüfung.hex"},
        MatchCase{"ÄÖÜÇÉÅÆÑ", {"äöüçéåæñ"}, "äöüçéåæñ"},
        MatchCase{"×", {"÷"}, std::nullopt},  // the multiplication sign is no capital letter
        MatchCase{"STRASSE", {"straße"}, std::nullopt}));

}  // namespace
}  // namespace pelorin
