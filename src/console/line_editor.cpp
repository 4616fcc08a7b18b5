#include "console/line_editor.h"

namespace pelorin {
namespace {

constexpr char enterKey = '\r';
constexpr char backspaceKey = '\x08';
constexpr char escapeKey = '\x1B';
constexpr char controlCKey = '\x03';

// PC scan codes of the extended keys the editor knows.
constexpr char scanLeft = '\x4B';
constexpr char scanRight = '\x4D';
constexpr char scanHome = '\x47';
constexpr char scanEnd = '\x4F';
constexpr char scanInsert = '\x52';
constexpr char scanDelete = '\x53';

// Control codes would disturb the screen; 127 is the ASCII delete, not a character to echo.
bool printable(char character) {
    const auto code = static_cast<unsigned char>(character);
    return code >= 32 && code != 127;
}

}  // namespace

LineEditor::Outcome LineEditor::apply(std::string_view key) {
    if (key.size() == 2 && key[0] == '\0') {
        applyExtended(key[1]);
        return Outcome::editing;
    }
    if (key.size() != 1) return Outcome::editing;
    const char character = key[0];
    if (character == enterKey) return Outcome::entered;
    if (character == controlCKey) return Outcome::interrupted;
    if (character == backspaceKey && caret_ > 0) {
        text_.erase(--caret_, 1);
    } else if (character == escapeKey) {
        text_.clear();
        caret_ = 0;
    } else if (printable(character)) {
        type(character);
    }
    return Outcome::editing;
}

// A character that would make the line longer than 255 is refused; overwriting one within the
// line is not.
void LineEditor::type(char character) {
    const bool lengthens = inserting_ || caret_ == text_.size();
    if (lengthens && text_.size() == maximumLength) return;
    if (lengthens) {
        text_.insert(caret_, 1, character);
    } else {
        text_[caret_] = character;
    }
    ++caret_;
}

void LineEditor::applyExtended(char scanCode) {
    switch (scanCode) {
        case scanLeft:
            if (caret_ > 0) --caret_;
            break;
        case scanRight:
            if (caret_ < text_.size()) ++caret_;
            break;
        case scanHome: caret_ = 0; break;
        case scanEnd: caret_ = text_.size(); break;
        case scanInsert: inserting_ = !inserting_; break;
        case scanDelete:
            if (caret_ < text_.size()) text_.erase(caret_, 1);
            break;
        default: break;
    }
}

TypedValue takeTypedValue(std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t\n");
    if (start == std::string_view::npos) return {};
    if (line[start] == '"') {
        const std::size_t closing = line.find('"', start + 1);
        if (closing == std::string_view::npos) return {std::string(line.substr(start + 1)), true};
        return {std::string(line.substr(start + 1, closing - start - 1)),
                closing + 1 == line.size()};
    }
    const std::size_t comma = line.find(',', start);
    std::string value(line.substr(start, comma == std::string_view::npos ? comma : comma - start));
    value.erase(value.find_last_not_of(' ') + 1);
    return {value, comma == std::string_view::npos};
}

}  // namespace pelorin
