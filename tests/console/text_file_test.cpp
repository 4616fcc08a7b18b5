#include "console/text_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/value_text.h"
#include "errors/numbered_error.h"
#include "fakes/memory_files.h"

namespace pelorin {
namespace {

TextReader readerOf(const std::string& bytes) {
    testing::MemoryFiles files;
    files.files["TEXT.TXT"] = bytes;
    return TextReader(files.openForReading("TEXT.TXT"));
}

// The number of the error that the read raises, none when it raises none.
template <typename Kind>
std::optional<ErrorNumber> errorOfRead(TextReader& reader) {
    try {
        reader.readField<Kind>();
    } catch (const NumberedError& error) {
        return error.number();
    }
    return std::nullopt;
}

std::vector<std::string> textFieldsUntilEnd(TextReader& reader) {
    std::vector<std::string> fields;
    while (!reader.atEnd()) fields.push_back(reader.readField<std::string>());
    return fields;
}

TEST(TextFile, NumberFieldReadsDecimalAndHexadecimalTextRoundingHalvesToEven) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {" 500000 \r\n", 500000},
        {"2.5", 2},
        {"3.5", 4},
        {"-2.5", -2},
        {"0.5", 0},
        {"1.5", 2},
        {"2.6", 3},
        {"+7", 7},
        {"1.5E1", 15},
        {"1D3", 1000},
        {"25e-1", 2},
        {"&H1F", 31},
        {"&hff", 255},
        {"12abc", 12},
        {"abc", 0},
        {".", 0},
        {"1E-400", 0},
        {"0.000001", 0},
        {"000000000012", 12},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483646.5", 2147483646},
    };
    for (const auto& testCase : cases) {
        TextReader reader = readerOf(testCase.text);
        EXPECT_EQ(reader.readField<std::int32_t>(), testCase.value) << testCase.text;
    }
}

TEST(TextFile, NumberThatDoesNotFitItsKindRaisesError6) {
    const char* tooLargeFor32Bits[] = {
        "2147483648", "2147483647.5",           "-2147483649", "1E10", "1E400",
        "&H80000000", "99999999999999999999999"};
    for (const char* text : tooLargeFor32Bits) {
        TextReader reader = readerOf(text);
        EXPECT_EQ(errorOfRead<std::int32_t>(reader), ErrorNumber::overflow) << text;
    }
    const char* tooLargeFor16Bits[] = {"500000", "32768", "32767.5", "-32769"};
    for (const char* text : tooLargeFor16Bits) {
        TextReader reader = readerOf(text);
        EXPECT_EQ(errorOfRead<std::int16_t>(reader), ErrorNumber::overflow) << text;
    }
    TextReader halfBelowLowest = readerOf("-32768.5");
    EXPECT_EQ(halfBelowLowest.readField<std::int16_t>(), -32768);
}

TEST(TextFile, NumberFieldTooLargeIsConsumedSoTheNextReadTakesTheNextLine) {
    TextReader reader = readerOf(" 500000 \r\n 7 \r\n");
    EXPECT_EQ(errorOfRead<std::int16_t>(reader), ErrorNumber::overflow);
    EXPECT_EQ(reader.readField<std::int16_t>(), 7);
}

TEST(TextFile, NumberFieldsEndAtSpacesCommasAndLineEnds) {
    TextReader reader = readerOf("1,2\r3\r\n4   5 , 6   \r\n7 x");
    for (std::int32_t expected = 1; expected <= 7; ++expected)
        EXPECT_EQ(reader.readField<std::int32_t>(), expected);
    // After the space, x is no delimiter: it stays and reads as a number without digits.
    EXPECT_EQ(reader.readField<std::int32_t>(), 0);
    EXPECT_TRUE(reader.atEnd());
}

TEST(TextFile, ReadingAtTheEndOfTheFileRaisesError62NamingTheField) {
    TextReader readToItsEnd = readerOf(" 1 \r\n");
    readToItsEnd.readField<std::int16_t>();
    try {
        readToItsEnd.readField<std::int16_t>();
        FAIL() << "no error raised";
    } catch (const NumberedError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::inputPastEnd);
        EXPECT_EQ(error.site(), 2);
    }
    for (const char* bytes : {"", "    ", "  \x1A 5"}) {
        TextReader reader = readerOf(bytes);
        EXPECT_EQ(errorOfRead<std::string>(reader), ErrorNumber::inputPastEnd)
            << '"' << bytes << '"';
        TextReader numberReader = readerOf(bytes);
        EXPECT_EQ(errorOfRead<std::int32_t>(numberReader), ErrorNumber::inputPastEnd)
            << '"' << bytes << '"';
    }
}

TEST(TextFile, ByteOneAEndsTheFile) {
    TextReader reader = readerOf(":00000001FF\r\nlast\x1A:0300300002337A1E\r\n");
    EXPECT_EQ(textFieldsUntilEnd(reader), (std::vector<std::string>{":00000001FF", "last"}));
    EXPECT_EQ(errorOfRead<std::string>(reader), ErrorNumber::inputPastEnd);

    TextReader markFirst = readerOf("\x1A:00000001FF\r\n");
    EXPECT_TRUE(markFirst.atEnd());
}

TEST(TextFile, FileWithLineFeedsAloneIsOneTextField) {
    TextReader reader = readerOf(":020000040000FA\n:0300300002337A1E\n:00000001FF\n");
    EXPECT_EQ(textFieldsUntilEnd(reader),
              (std::vector<std::string>{":020000040000FA:0300300002337A1E:00000001FF"}));
}

TEST(TextFile, TextFieldsFollowTheDelimiterRules) {
    const struct {
        const char* description;
        std::string bytes;
        std::vector<std::string> fields;
    } cases[] = {
        {"quoted field keeps its comma", "\"a,b\",c\r\n", {"a,b", "c"}},
        {"quoted field keeps its spaces", "  \" a \"  \r\nnext", {" a ", "next"}},
        {"unclosed quote runs to the end", "\"a,b\r\nc", {"a,b\r\nc"}},
        {"leading spaces and tabs and trailing spaces go",
         "  \t word\t  ,next",
         {"word\t", "next"}},
        {"CR alone ends a field", "a\rb", {"a", "b"}},
        {"empty line is an empty field", "\r\nb\r\n", {"", "b"}},
        {"NUL bytes are dropped", std::string("a\0b\r\n", 5), {"ab"}},
        {"CR after a lone LF is dropped too", "a\n\rb\r\nc", {"ab", "c"}},
        {"spaces after the last line end are read as a field end", "a\r\n   ", {"a"}},
    };
    for (const auto& testCase : cases) {
        TextReader reader = readerOf(testCase.bytes);
        std::vector<std::string> fields;
        for (std::size_t index = 0; index < testCase.fields.size(); ++index)
            fields.push_back(reader.readField<std::string>());
        EXPECT_EQ(fields, testCase.fields) << testCase.description;
        EXPECT_EQ(errorOfRead<std::string>(reader), ErrorNumber::inputPastEnd)
            << testCase.description;
    }
}

TEST(TextFile, TextFieldHasNoLengthLimit) {
    const std::string longLine(10000, 'A');
    TextReader reader = readerOf(longLine + "\r\n:00000001FF\r\n");
    EXPECT_EQ(reader.readField<std::string>(), longLine);
    EXPECT_EQ(reader.readField<std::string>(), ":00000001FF");
}

TEST(TextFile, WrittenItemsTakeTheFilesPlaceOnlyWhenClosed) {
    testing::MemoryFiles files;
    files.files["OUT.TXT"] = "old";
    TextWriter writer(files.createForWriting("OUT.TXT"));
    printNumber(writer, std::int16_t{1});
    writer.endLine();
    writer.printText("text");
    writer.endLine();
    EXPECT_EQ(files.files["OUT.TXT"], "old");
    writer.close();
    EXPECT_EQ(files.files["OUT.TXT"], " 1 \r\ntext\r\n");
}

TEST(TextFile, WriterDroppedWithoutCloseLeavesTheOldFile) {
    testing::MemoryFiles files;
    files.files["OUT.TXT"] = "old";
    {
        TextWriter writer(files.createForWriting("OUT.TXT"));
        writer.printText("half");
    }
    EXPECT_EQ(files.files["OUT.TXT"], "old");
}

TEST(TextFile, ClosedWriterTakesNoMoreItems) {
    testing::MemoryFiles files;
    TextWriter writer(files.createForWriting("OUT.TXT"));
    writer.printText("done");
    writer.close();
    writer.close();
    EXPECT_THROW(writer.printText("more"), NumberedError);
    EXPECT_EQ(files.files["OUT.TXT"], "done");
}

}  // namespace
}  // namespace pelorin
