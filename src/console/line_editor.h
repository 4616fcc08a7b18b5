#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelorin {

// The text of one typed line and the caret within it, edited key by key. Typing overwrites
// until Ins switches to inserting; Backspace deletes left of the caret, Del under it; Left,
// Right, Home and End move within the text; Esc empties the line. Other control keys and
// unknown extended keys change nothing.
class LineEditor {
public:
    static constexpr std::size_t maximumLength = 255;

    enum class Outcome { editing, entered, interrupted };

    // Keys as the keyboard gives them: one byte, or 0 and a scan code.
    Outcome apply(std::string_view key);

    const std::string& text() const { return text_; }
    std::size_t caret() const { return caret_; }

private:
    void type(char character);
    void applyExtended(char scanCode);

    std::string text_;
    std::size_t caret_ = 0;
    bool inserting_ = false;
};

// The value of a typed line: leading blanks skipped; a quoted text up to its closing quote, or
// else the text up to the first comma without trailing spaces. complete is false when anything
// follows the value (a comma, or characters after the closing quote): the line must be retyped.
struct TypedValue {
    std::string value;
    bool complete = true;
};
TypedValue takeTypedValue(std::string_view line);

}  // namespace pelorin
