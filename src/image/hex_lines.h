#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace pelorin {

// One line of a text file with its number, counted from 1.
struct TextLine {
    long number = 0;
    std::string content;  // without the blanks around it
    // A byte that no text holds stood in the line (a control character other than tab, CR, LF
    // and the 0x1A that ends the file): the file is no text file. The byte is not in content.
    bool holdsNonText = false;
};

// Cuts a file into lines. A line ends at CR LF, at LF alone or at CR alone, so files from DOS,
// Linux and old Macs read alike; a byte 0x1A ends the file wherever it stands. Spaces and tabs
// before and after a line's content are left out.
class HexLineReader {
public:
    // The longest record line holds 521 characters; anything longer only needs to show that
    // it is too long, so a line's content is kept to one character more than that.
    static constexpr std::size_t keptContentLength = 522;

    explicit HexLineReader(InputFile& file) : file_(file) {}

    // The next line, or nothing at the end of the file.
    std::optional<TextLine> nextLine();

private:
    std::optional<char> nextByte();
    void append(char character, TextLine& line);

    InputFile& file_;
    std::array<char, 4096> buffer_{};
    std::size_t bufferEnd_ = 0;
    std::size_t bufferPosition_ = 0;
    bool endOfFile_ = false;
    bool skipLineFeed_ = false;  // the line before ended at a CR: an LF right after belongs to it
    std::size_t pendingBlanks_ = 0;
    long lineCount_ = 0;
};

}  // namespace pelorin
