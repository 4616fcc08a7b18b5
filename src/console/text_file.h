#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace pelorin {

// A text file open for reading, field by field. The file is open while the reader lives;
// destroying the reader closes it. A byte 0x1A ends the file wherever it stands: nothing
// after it is read.
class TextReader {
public:
    explicit TextReader(std::unique_ptr<InputFile> file);

    // True at the end of the file and in front of a byte 0x1A.
    bool atEnd();

    // Reads the next field as Kind: std::string, std::int16_t or std::int32_t.
    //
    // Spaces before a field are skipped; when the end of the file comes first, inputPastEnd.
    // A text field that begins with a double quote runs to the next one. Otherwise it runs to
    // a comma, a CR (with the LF right after it) or the end of the file; an LF without a CR
    // before it ends nothing and is dropped, as is a CR right after such an LF, and NUL bytes
    // are dropped. Leading spaces and tabs and trailing spaces are removed.
    //
    // A number field ends at a space, a comma, a CR (with its LF) or the end of the file; after
    // a space, further spaces and one comma or line end go with it. Its text is a decimal
    // number (or &H and hexadecimal digits), read as far as it goes, 0 without digits, rounded
    // to the nearest integer with halves to the even one. A value outside Kind raises overflow
    // after the field has been consumed, so the next read starts at the next field.
    //
    // The errors name the field's number in the file (from 1) as their site.
    template <typename Kind>
    Kind readField();

private:
    int peekByte();
    void skipByte();
    void skipSpaces();
    void consumeCommaOrLineEnd();
    void consumeLineFeedAfterReturn();
    bool endsAtDelimiter(int consumedByte);
    void startField();
    std::string quotedText();
    std::string unquotedText();
    std::string numberFieldText();
    std::int32_t integerField(std::int32_t lowest, std::int32_t highest);

    std::unique_ptr<InputFile> file_;
    std::string buffer_;
    std::size_t position_ = 0;
    bool ended_ = false;
    std::uint16_t fieldNumber_ = 0;
};

template <>
std::string TextReader::readField<std::string>();
template <>
std::int16_t TextReader::readField<std::int16_t>();
template <>
std::int32_t TextReader::readField<std::int32_t>();

// A text file being written with print items (printText, printNumber, endLine), ended by
// CR LF and never wrapped. Its bytes replace the file only when close() commits them; a
// writer destroyed without close(), say by an error on the way, leaves the old file as it was.
class TextWriter {
public:
    explicit TextWriter(std::unique_ptr<OutputFile> file);

    void printText(std::string_view text);
    void endLine();

    // Commits the file. Closing a closed writer does nothing; writing to one raises badFileNumber.
    void close();

private:
    OutputFile& openFile();

    std::unique_ptr<OutputFile> file_;
};

}  // namespace pelorin
