#include "image/hex_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

#include "image/hex_fixtures.h"
#include "image/intel_hex.h"

namespace pelorin {
namespace {

using testing::fixtureText;
using testing::imageOfHexDump;
using testing::TextInput;

MemoryImage imageOf(const std::string& text) {
    TextInput input(text);
    return readHexImage(input);
}

int presentCount(const MemoryImage& image) {
    return static_cast<int>(std::count(image.present.begin(), image.present.end(), true));
}

std::string withLineEnds(const std::string& text, const std::string& lineEnd) {
    std::string changed;
    for (char character : text) changed += character == '\n' ? lineEnd : std::string(1, character);
    return changed;
}

std::string lowerCase(std::string text) {
    for (char& character : text)
        if (character >= 'A' && character <= 'F') character = static_cast<char>(character + 32);
    return text;
}

// The same file in the ways other tools and systems write it, all giving srec_cat's image.
struct Variant {
    const char* name;
    std::function<std::string(const std::string&)> change;
};

const Variant variants[] = {
    {"as made", [](const std::string& text) { return text; }},
    {"CR LF", [](const std::string& text) { return withLineEnds(text, "\r\n"); }},
    {"CR alone", [](const std::string& text) { return withLineEnds(text, "\r"); }},
    {"lower case", [](const std::string& text) { return lowerCase(text); }},
    {"blanks around records and after the last",
     [](const std::string& text) { return "  " + withLineEnds(text, " \t\n\n") + "   \n \n  "; }},
    {"end-of-file byte", [](const std::string& text) { return text + "\x1A:0100000099"; }},
    {"UTF-8 byte order mark", [](const std::string& text) { return "\xEF\xBB\xBF" + text; }},
};

class HexImageFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(HexImageFixture, LoadsTheImageThatSrecCatMakesOfIt) {
    const std::string text = fixtureText(GetParam());
    const MemoryImage expected = imageOfHexDump(fixtureText(std::string(GetParam()) + ".dump"));
    ASSERT_GT(presentCount(expected), 0);
    for (const Variant& variant : variants) {
        const MemoryImage image = imageOf(variant.change(text));
        EXPECT_EQ(image.present, expected.present) << variant.name;
        EXPECT_EQ(image.value, expected.value) << variant.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Toolchains, HexImageFixture,
                         ::testing::Values("pattern.ihx", "tables.hex", "pattern-linear32.hex",
                                           "pattern-segment.hex", "top-of-memory.hex"));

TEST(HexImage, TopOfMemoryFillsTheLastCellsUpTo8200) {
    const MemoryImage image = imageOf(fixtureText("top-of-memory.hex"));
    EXPECT_EQ(presentCount(image), 10);
    EXPECT_TRUE(image.present[0x1FFF]);
    EXPECT_EQ(image.value[8200], 0x5A);
}

struct RefusalCase {
    const char* fixture;
    long lineNumber;
    HexFault fault;
};

class HexImageRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(HexImageRefusal, RefusesTheFileNamingTheBadLine) {
    try {
        imageOf(fixtureText(GetParam().fixture));
        FAIL() << "accepted " << GetParam().fixture;
    } catch (const HexFileRefused& refusal) {
        EXPECT_EQ(refusal.lineNumber(), GetParam().lineNumber);
        EXPECT_EQ(refusal.fault(), GetParam().fault);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HexImageRefusal,
    ::testing::Values(RefusalCase{"checksum-mismatch.hex", 6, HexFault::checksumMismatch},
                      RefusalCase{"not-hexadecimal.hex", 4, HexFault::notHexadecimal},
                      RefusalCase{"wrong-length.hex", 5, HexFault::wrongLength},
                      RefusalCase{"unknown-type.hex", 14, HexFault::unknownRecordType},
                      RefusalCase{"past-8200.hex", 2, HexFault::outsideMemory},
                      RefusalCase{"above-64k.hex", 2, HexFault::outsideMemory},
                      RefusalCase{"above-64k-segment.hex", 2, HexFault::outsideMemory},
                      RefusalCase{"pattern.bin", 1, HexFault::notText},
                      RefusalCase{"tables-utf16.hex", 1, HexFault::notText},
                      RefusalCase{"tables-and-binary.hex", 7, HexFault::notText}));

struct WholeFileCase {
    const char* label;
    std::string text;
    HexFault fault;
};

void PrintTo(const WholeFileCase& param, std::ostream* out) {
    *out << param.label;
}

class HexFileAsAWhole : public ::testing::TestWithParam<WholeFileCase> {};

// Such a file was taken as an empty image: a programming run erased the device and wrote
// nothing, a cut copy wrote only its first part; both ended as if all were well.
TEST_P(HexFileAsAWhole, IsRefusedSayingWhatItLacksAtNoLine) {
    try {
        imageOf(GetParam().text);
        FAIL() << "loaded";
    } catch (const HexFileRefused& refusal) {
        EXPECT_EQ(refusal.fault(), GetParam().fault);
        EXPECT_FALSE(refusal.lineNumber());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, HexFileAsAWhole,
    ::testing::Values(
        WholeFileCase{"Empty", "", HexFault::noDataRecord},
        WholeFileCase{"EndOfFileByteFirst", "\x1A:0300300002337A1E\n:00000001FF\n",
                      HexFault::noDataRecord},
        WholeFileCase{"CommentsAndTheEndOnly", "; nothing yet\r\n\t\r\n:00000001FF\r\n",
                      HexFault::noDataRecord},
        WholeFileCase{"OnlyARecordOfNoBytes", ":0000000000\n:00000001FF\n", HexFault::noDataRecord},
        WholeFileCase{"MotorolaSRecords", fixtureText("pattern.s19"), HexFault::noDataRecord},
        WholeFileCase{"CSource", fixtureText("pattern.c"), HexFault::noDataRecord},
        WholeFileCase{"RecordsThatLostTheirColon", fixtureText("colons-lost.hex"),
                      HexFault::noDataRecord},
        WholeFileCase{"CutShort", fixtureText("cut-short.hex"), HexFault::missingEndOfFile},
        WholeFileCase{"EndOfFileByteBeforeTheEndRecord", ":0300300002337A1E\n\x1A:00000001FF\n",
                      HexFault::missingEndOfFile}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(HexImage, CommentLinesAroundTheRecordsAreSkipped) {
    const MemoryImage image =
        imageOf("; blinker, by hand\r\n:0300300002337A1E\r\n-- end --\r\n:00000001FF\r\n");
    EXPECT_EQ(presentCount(image), 3);
    EXPECT_EQ(image.value[0x32], 0x7A);
}

TEST(HexImage, LaterRecordForAnAddressWins) {
    const MemoryImage image = imageOf(":0300300002337A1E\n:01003100AA24\n:00000001FF\n");
    EXPECT_EQ(image.value[0x30], 0x02);
    EXPECT_EQ(image.value[0x31], 0xAA);
    EXPECT_EQ(image.value[0x32], 0x7A);
    EXPECT_EQ(presentCount(image), 3);
}

TEST(HexImage, AddressRecordsMoveTheDataThatFollows) {
    // Segment 0x0010 puts load address 0 at 0x100; linear base 0 brings it back to 0.
    const MemoryImage image =
        imageOf(":020000020010EC\n:0100000011EE\n:020000040000FA\n:0100000022DD\n:00000001FF\n");
    EXPECT_EQ(image.value[0x100], 0x11);
    EXPECT_EQ(image.value[0], 0x22);
    EXPECT_EQ(presentCount(image), 2);
}

TEST(HexImage, DataThatWouldWrapPastTheSegmentEndIsRefused) {
    // 0xFFFF + 1 must not land at 0.
    EXPECT_THROW(imageOf(":02FFFF00AABB9B\n:00000001FF\n"), HexFileRefused);
}

}  // namespace
}  // namespace pelorin
