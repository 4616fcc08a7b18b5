#include "image/hex_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "image/hex_fixtures.h"

namespace pelorin {
namespace {

using testing::TextInput;

std::vector<std::pair<long, std::string>> linesOf(const std::string& bytes,
                                                  std::size_t chunkSize = 4096) {
    TextInput input(bytes, chunkSize);
    HexLineReader reader(input);
    std::vector<std::pair<long, std::string>> lines;
    while (const std::optional<TextLine> line = reader.nextLine())
        lines.emplace_back(line->number, line->content);
    return lines;
}

struct LineCase {
    std::string bytes;
    std::vector<std::pair<long, std::string>> lines;
};

class HexLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(HexLines, SplitAndTrimAlikeWhateverTheReadSize) {
    for (std::size_t chunkSize : {std::size_t{1}, std::size_t{2}, std::size_t{4096}})
        EXPECT_EQ(linesOf(GetParam().bytes, chunkSize), GetParam().lines) << chunkSize;
}

INSTANTIATE_TEST_SUITE_P(
    LineEnds, HexLines,
    ::testing::Values(
        LineCase{"", {}}, LineCase{"a", {{1, "a"}}}, LineCase{"a\r\nb\r\n", {{1, "a"}, {2, "b"}}},
        LineCase{"a\nb\n", {{1, "a"}, {2, "b"}}}, LineCase{"a\rb\r", {{1, "a"}, {2, "b"}}},
        LineCase{"a\r\rb", {{1, "a"}, {2, ""}, {3, "b"}}},
        LineCase{"a\n\rb", {{1, "a"}, {2, ""}, {3, "b"}}},
        LineCase{"a\n\nb\n", {{1, "a"}, {2, ""}, {3, "b"}}},
        // Blanks around the content go, blanks inside stay; a NUL byte is not
        // content (the line is marked as no text, below).
        LineCase{" \t:00 0\t \r\n", {{1, ":00 0"}}},
        LineCase{std::string(":0\0"
                             "1\n",
                             5),
                 {{1, ":01"}}},
        LineCase{"a\n   \n", {{1, "a"}, {2, ""}}},
        // A byte order mark is no part of the first line, and only there.
        LineCase{"\xEF\xBB\xBF :00\n\xEF\xBB\xBF:01\n", {{1, ":00"}, {2, "\xEF\xBB\xBF:01"}}},
        // A byte 0x1A ends the file wherever it stands.
        LineCase{"a\n\x1A"
                 "b\n",
                 {{1, "a"}}},
        LineCase{"ab\x1A"
                 "cd\n",
                 {{1, "ab"}}},
        LineCase{"\x1A:00000001FF\n", {}}));

struct ByteCase {
    char byte;
    bool text;
};

class ByteInALine : public ::testing::TestWithParam<ByteCase> {};

// Tab, the line ends and 0x1A are the only control characters a text file holds; bytes from
// 128 up are characters of code page 437.
TEST_P(ByteInALine, MarksTheLineWhenNoTextHoldsIt) {
    TextInput input(std::string(":00") + GetParam().byte + "00\r\n:01\r\n");
    HexLineReader reader(input);
    const std::optional<TextLine> first = reader.nextLine();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->holdsNonText, !GetParam().text);
    const std::optional<TextLine> second = reader.nextLine();
    EXPECT_FALSE(second && second->holdsNonText);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, ByteInALine,
    ::testing::Values(ByteCase{'\0', false}, ByteCase{'\x01', false}, ByteCase{'\b', false},
                      ByteCase{'\v', false}, ByteCase{'\f', false}, ByteCase{'\x1B', false},
                      ByteCase{'\x1F', false}, ByteCase{'\x7F', false}, ByteCase{'\t', true},
                      ByteCase{'\n', true}, ByteCase{'\r', true}, ByteCase{'\x1A', true},
                      ByteCase{' ', true}, ByteCase{'\x84', true}, ByteCase{'\xFF', true}));

TEST(HexLineLength, LongLineIsKeptOnlyAsFarAsItShowsItIsTooLong) {
    const std::string longLine = ":" + std::string(100000, '0') + std::string(100000, ' ');
    const auto lines = linesOf(longLine + "\n:00000001FF\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].second.size(), HexLineReader::keptContentLength);
    EXPECT_EQ(lines[1], (std::pair<long, std::string>{2, ":00000001FF"}));
}

TEST(HexLineLength, ManyBlanksInsideALineAreNotKept) {
    const auto lines = linesOf(":0" + std::string(100000, ' ') + "0\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LE(lines[0].second.size(), HexLineReader::keptContentLength);
    EXPECT_EQ(lines[0].second.substr(0, 3), ":0 ");
}

}  // namespace
}  // namespace pelorin
