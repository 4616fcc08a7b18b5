#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelorin {
namespace {

const std::string left("\0\x4B", 2);
const std::string right("\0\x4D", 2);
const std::string home("\0\x47", 2);
const std::string end("\0\x4F", 2);
const std::string insert("\0\x52", 2);
const std::string del("\0\x53", 2);
const std::string up("\0\x48", 2);
const std::string f1("\0\x3B", 2);
const std::string backspace("\x08");
const std::string escape("\x1B");

struct EditCase {
    const char* name;
    std::vector<std::string> keys;
    std::string text;
    std::size_t caret;
};

class LineEditorKeys : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditorKeys, EditTheTypedText) {
    LineEditor editor;
    for (const std::string& key : GetParam().keys)
        ASSERT_EQ(editor.apply(key), LineEditor::Outcome::editing);
    EXPECT_EQ(editor.text(), GetParam().text);
    EXPECT_EQ(editor.caret(), GetParam().caret);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineEditorKeys,
    ::testing::Values(
        EditCase{"TypingAppends", {"a", "b", "c"}, "abc", 3},
        EditCase{"TypingOverwritesByDefault", {"a", "b", "c", home, "X"}, "Xbc", 1},
        EditCase{"OverwritePastTheEndAppends", {"a", "b", left, "X", "Y"}, "aXY", 3},
        EditCase{"InsertKeySwitchesToInserting", {"a", "b", home, insert, "X"}, "Xab", 1},
        EditCase{"InsertKeyTwiceOverwritesAgain", {"a", "b", home, insert, insert, "X"}, "Xb", 1},
        EditCase{"BackspaceDeletesLeftOfTheCaret", {"a", "b", "c", left, backspace}, "ac", 1},
        EditCase{"BackspaceAtTheStartDoesNothing", {"a", "b", home, backspace}, "ab", 0},
        EditCase{"DeleteTakesTheCharacterUnderTheCaret", {"a", "b", "c", home, del}, "bc", 0},
        EditCase{"DeleteAtTheEndDoesNothing", {"a", "b", del}, "ab", 2},
        EditCase{"LeftStopsAtTheStart", {"a", left, left}, "a", 0},
        EditCase{"RightStopsAtTheEnd", {"a", "b", home, right, right, right}, "ab", 2},
        EditCase{"EndGoesBehindTheText", {"a", "b", home, end}, "ab", 2},
        EditCase{"EscapeEmptiesTheLine", {"a", "b", escape, "c"}, "c", 1},
        EditCase{"ControlKeysAreIgnored", {"a", "\t", "\x01", "\x7F", "\n"}, "a", 1},
        EditCase{"UnknownExtendedKeysAreIgnored", {"a", up, f1, std::string("\0\x99", 2)}, "a", 1},
        EditCase{"MalformedKeysAreIgnored", {"a", "", "bc"}, "a", 1},
        EditCase{"CodePage437LettersAreTyped", {"\x84", "\x94", "\x81"}, "\x84\x94\x81", 3}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return info.param.name; });

TEST(LineEditor, EnterEndsTheLineAndControlCInterruptsIt) {
    LineEditor editor;
    editor.apply("a");
    EXPECT_EQ(editor.apply("\r"), LineEditor::Outcome::entered);
    EXPECT_EQ(editor.apply("\x03"), LineEditor::Outcome::interrupted);
    EXPECT_EQ(editor.text(), "a");
}

class FullLineEditor : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::size_t count = 0; count < LineEditor::maximumLength; ++count) editor.apply("x");
    }
    LineEditor editor;
};

TEST_F(FullLineEditor, RefusesACharacterThatWouldMakeTheLineLonger) {
    editor.apply("y");
    EXPECT_EQ(editor.text(), std::string(255, 'x'));
    editor.apply(home);
    editor.apply(insert);
    editor.apply("y");
    EXPECT_EQ(editor.text(), std::string(255, 'x'));
}

TEST_F(FullLineEditor, StillOverwritesWithinTheLine) {
    editor.apply(home);
    editor.apply("y");
    EXPECT_EQ(editor.text(), "y" + std::string(254, 'x'));
}

struct ValueCase {
    const char* line;
    const char* value;
    bool complete;
};

class TypedValueRules : public ::testing::TestWithParam<ValueCase> {};

TEST_P(TypedValueRules, TakeOneValueFromTheLine) {
    const TypedValue typed = takeTypedValue(GetParam().line);
    EXPECT_EQ(typed.complete, GetParam().complete);
    if (GetParam().complete) {
        EXPECT_EQ(typed.value, GetParam().value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedValueRules,
    ::testing::Values(ValueCase{"", "", true}, ValueCase{"   ", "", true},
                      ValueCase{"  test  ", "test", true}, ValueCase{"\t\ntest", "test", true},
                      ValueCase{"a b  ", "a b", true}, ValueCase{"\"a,b\"", "a,b", true},
                      ValueCase{"  \" padded \"", " padded ", true},
                      ValueCase{"\"unclosed, text", "unclosed, text", true},
                      ValueCase{"\"\"", "", true}, ValueCase{"x\"y", "x\"y", true},
                      ValueCase{"a,b", "", false}, ValueCase{",", "", false},
                      ValueCase{"\"ab\"c", "", false}, ValueCase{"\"ab\" ", "", false}));

}  // namespace
}  // namespace pelorin
