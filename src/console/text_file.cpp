#include "console/text_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "errors/numbered_error.h"

namespace pelorin {
namespace {

constexpr int endOfFile = -1;
constexpr unsigned char endOfFileMark = 0x1A;
constexpr std::size_t readChunk = 4096;

constexpr std::string_view decimalDigits = "0123456789";

int hexDigitValue(char character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    return -1;
}

double hexValue(std::string_view text) {
    double value = 0;
    for (const char character : text) {
        const int digit = hexDigitValue(character);
        if (digit < 0) break;
        value = value * 16 + digit;
    }
    return value;
}

// The exponent after E or D, as far as its digits go; capped, since anything beyond the cap
// is far outside every integer kind anyway.
long long exponentValue(std::string_view text) {
    constexpr long long cap = 100000;
    std::size_t position = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++position;
    long long exponent = 0;
    for (; position < text.size() && decimalDigits.find(text[position]) != std::string_view::npos;
         ++position)
        exponent = std::min(exponent * 10 + (text[position] - '0'), cap);
    return negative ? -exponent : exponent;
}

// Digits with an optional point and an optional exponent (E or D), read as far as they go.
double decimalValue(std::string_view text) {
    std::size_t end = std::min(text.find_first_not_of(decimalDigits), text.size());
    std::string digits(text.substr(0, end));
    long long order = static_cast<long long>(digits.size());
    if (end < text.size() && text[end] == '.') {
        const std::size_t fractionEnd =
            std::min(text.find_first_not_of(decimalDigits, end + 1), text.size());
        digits += text.substr(end + 1, fractionEnd - end - 1);
        end = fractionEnd;
    }
    if (end < text.size() && std::string_view("EeDd").find(text[end]) != std::string_view::npos)
        order += exponentValue(text.substr(end + 1));

    // The value is 0.digits times ten to the order; with the leading zeros gone it lies
    // between ten to the order - 1 and ten to the order.
    const std::size_t firstSignificant = digits.find_first_not_of('0');
    if (firstSignificant == std::string::npos) return 0;
    order -= static_cast<long long>(firstSignificant);
    if (order > 10) return std::numeric_limits<double>::infinity();
    if (order < -1) return 0;
    const std::string normalized =
        "0." + digits.substr(firstSignificant) + "e" + std::to_string(order);
    double value = 0;
    std::from_chars(normalized.data(), normalized.data() + normalized.size(), value);
    return value;
}

// An optional sign, then &H and hexadecimal digits or a decimal number; 0 without digits.
double numberValue(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    const bool hexadecimal =
        text.size() >= 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h');
    const double magnitude = hexadecimal ? hexValue(text.substr(2)) : decimalValue(text);
    return negative ? -magnitude : magnitude;
}

double roundedHalfToEven(double value) {
    if (std::fabs(value - std::trunc(value)) == 0.5) return 2 * std::round(value / 2);
    return std::round(value);
}

}  // namespace

TextReader::TextReader(std::unique_ptr<InputFile> file) : file_(std::move(file)) {}

bool TextReader::atEnd() {
    return peekByte() == endOfFile;
}

int TextReader::peekByte() {
    if (ended_) return endOfFile;
    if (position_ == buffer_.size()) {
        buffer_.resize(readChunk);
        buffer_.resize(file_->read(buffer_.data(), readChunk));
        position_ = 0;
    }
    const bool atMark = position_ < buffer_.size() &&
                        static_cast<unsigned char>(buffer_[position_]) == endOfFileMark;
    ended_ = position_ == buffer_.size() || atMark;
    return ended_ ? endOfFile : static_cast<unsigned char>(buffer_[position_]);
}

void TextReader::skipByte() {
    ++position_;
}

void TextReader::skipSpaces() {
    while (peekByte() == ' ') skipByte();
}

void TextReader::consumeLineFeedAfterReturn() {
    if (peekByte() == '\n') skipByte();
}

// A comma, or a CR with the LF that follows it, ends every kind of unquoted field.
bool TextReader::endsAtDelimiter(int consumedByte) {
    if (consumedByte == '\r') consumeLineFeedAfterReturn();
    return consumedByte == ',' || consumedByte == '\r';
}

void TextReader::consumeCommaOrLineEnd() {
    const int byte = peekByte();
    if (byte == ',') skipByte();
    if (byte != '\r') return;
    skipByte();
    consumeLineFeedAfterReturn();
}

void TextReader::startField() {
    if (fieldNumber_ < std::numeric_limits<std::uint16_t>::max()) ++fieldNumber_;
    skipSpaces();
    if (atEnd()) throw NumberedError(ErrorNumber::inputPastEnd, fieldNumber_);
}

// After the closing quote, spaces and one delimiter belong to the field, so that a quoted
// field followed by a comma or a line end is read like an unquoted one.
std::string TextReader::quotedText() {
    skipByte();
    std::string text;
    for (int byte = peekByte(); byte != endOfFile && byte != '"'; byte = peekByte()) {
        text += static_cast<char>(byte);
        skipByte();
    }
    if (peekByte() == '"') skipByte();
    skipSpaces();
    consumeCommaOrLineEnd();
    return text;
}

std::string TextReader::unquotedText() {
    std::string text;
    for (int byte = peekByte(); byte != endOfFile; byte = peekByte()) {
        skipByte();
        if (endsAtDelimiter(byte)) break;
        if (byte == '\n') {
            if (peekByte() == '\r') skipByte();
            continue;
        }
        if (byte != '\0') text += static_cast<char>(byte);
    }
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    text.erase(text.find_last_not_of(' ') + 1);
    return text.substr(first);
}

std::string TextReader::numberFieldText() {
    std::string text;
    for (int byte = peekByte(); byte != endOfFile; byte = peekByte()) {
        skipByte();
        if (endsAtDelimiter(byte)) break;
        if (byte == ' ') {
            skipSpaces();
            consumeCommaOrLineEnd();
            break;
        }
        text += static_cast<char>(byte);
    }
    return text;
}

std::int32_t TextReader::integerField(std::int32_t lowest, std::int32_t highest) {
    startField();
    const double value = roundedHalfToEven(numberValue(numberFieldText()));
    if (!(value >= lowest && value <= highest))
        throw NumberedError(ErrorNumber::overflow, fieldNumber_);
    return static_cast<std::int32_t>(value);
}

template <>
std::string TextReader::readField<std::string>() {
    startField();
    return peekByte() == '"' ? quotedText() : unquotedText();
}

template <>
std::int16_t TextReader::readField<std::int16_t>() {
    return static_cast<std::int16_t>(integerField(std::numeric_limits<std::int16_t>::min(),
                                                  std::numeric_limits<std::int16_t>::max()));
}

template <>
std::int32_t TextReader::readField<std::int32_t>() {
    return integerField(std::numeric_limits<std::int32_t>::min(),
                        std::numeric_limits<std::int32_t>::max());
}

TextWriter::TextWriter(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}

void TextWriter::printText(std::string_view text) {
    openFile().write(text);
}

void TextWriter::endLine() {
    openFile().write("\r\n");
}

void TextWriter::close() {
    if (!file_) return;
    const std::unique_ptr<OutputFile> file = std::move(file_);
    file->commit();
}

OutputFile& TextWriter::openFile() {
    if (!file_) throw NumberedError(ErrorNumber::badFileNumber);
    return *file_;
}

}  // namespace pelorin
