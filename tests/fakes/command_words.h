#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelorin::testing {

// The words of a command line as a shell without quotes hands them over: split at spaces and
// tabs, the blanks dropped.
inline std::vector<std::string> commandWords(std::string_view commandLine) {
    std::vector<std::string> words;
    bool insideWord = false;
    for (const char character : commandLine) {
        const bool blank = character == ' ' || character == '\t';
        if (!blank && !insideWord) words.emplace_back();
        if (!blank) words.back() += character;
        insideWord = !blank;
    }
    return words;
}

}  // namespace pelorin::testing
