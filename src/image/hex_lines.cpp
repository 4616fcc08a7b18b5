#include "image/hex_lines.h"

#include <algorithm>
#include <string_view>

namespace pelorin {
namespace {

constexpr char endOfFileMark = 0x1A;

// Editors on Windows may begin a UTF-8 file with a byte order mark. It belongs to no line:
// read as characters it would hide the first record, which would then be skipped.
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

void dropByteOrderMark(std::string& content) {
    if (!content.starts_with(byteOrderMark)) return;
    content.erase(0, byteOrderMark.size());
    content.erase(0, content.find_first_not_of(' '));
}

// The control characters of ASCII (bytes 0 to 31 and 127); the line ends never get here. Bytes
// from 128 up are characters of code page 437.
bool isControlCharacter(char character) {
    const auto code = static_cast<unsigned char>(character);
    return code < 0x20 || code == 0x7F;
}

}  // namespace

std::optional<char> HexLineReader::nextByte() {
    while (!endOfFile_) {
        if (bufferPosition_ == bufferEnd_) {
            bufferEnd_ = file_.read(buffer_.data(), buffer_.size());
            bufferPosition_ = 0;
            if (bufferEnd_ == 0) break;
        }
        const char byte = buffer_[bufferPosition_++];
        if (byte == endOfFileMark) break;
        return byte;
    }
    endOfFile_ = true;
    return std::nullopt;
}

// Blanks are held back until content follows them, so blanks at the end of a line never count
// towards its content.
void HexLineReader::append(char character, TextLine& line) {
    if (character == ' ' || character == '\t') {
        if (!line.content.empty()) ++pendingBlanks_;
        return;
    }
    if (isControlCharacter(character)) {
        line.holdsNonText = true;
        return;
    }
    line.content.append(std::min(pendingBlanks_, keptContentLength), ' ');
    line.content += character;
    if (line.content.size() > keptContentLength) line.content.resize(keptContentLength);
    pendingBlanks_ = 0;
}

std::optional<TextLine> HexLineReader::nextLine() {
    std::optional<char> byte = nextByte();
    if (skipLineFeed_ && byte == '\n') byte = nextByte();
    skipLineFeed_ = false;
    if (!byte) return std::nullopt;

    TextLine line;
    line.number = ++lineCount_;
    pendingBlanks_ = 0;
    for (; byte && *byte != '\r' && *byte != '\n'; byte = nextByte()) append(*byte, line);
    skipLineFeed_ = byte == '\r';
    if (line.number == 1) dropByteOrderMark(line.content);
    return line;
}

}  // namespace pelorin
