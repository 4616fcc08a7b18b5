#include "control/command_line.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "console/value_text.h"
#include "platform/file_system.h"

namespace pelorin {
namespace {

bool isSeparator(char character) {
    return character == ' ' || character == '\t';
}

constexpr std::string_view tailEnd("\r\0", 2);

// The words of the arguments as DOS split its tail, the Linux paths whole. The tail ends at a
// carriage return or a NUL: nothing after it counts.
std::vector<std::string> splitWords(std::span<const std::string> arguments) {
    std::vector<std::string> words;
    for (const std::string& argument : arguments) {
        if (isLinuxPath(argument)) {
            words.push_back(argument);
            continue;
        }
        const std::size_t end = argument.find_first_of(tailEnd);
        bool insideWord = false;
        for (const char character : std::string_view(argument).substr(0, end)) {
            if (isSeparator(character)) {
                insideWord = false;
                continue;
            }
            if (!insideWord) words.emplace_back();
            insideWord = true;
            words.back() += character;
        }
        if (end != std::string::npos) break;
    }
    return words;
}

// The DOS command line is upper case; a Linux path keeps its case, as on disk. Upper-casing
// the words one by one gives what upper-casing the tail gave.
void upperCaseDosWords(std::array<std::string, 2>& words) {
    for (std::string& word : words)
        if (!isLinuxPath(word)) word = upperCase(word);
}

// The first two words fill the slots; a third and all after it are ignored.
void takeFirstTwo(const std::vector<std::string>& words, std::array<std::string, 2>& slots) {
    for (std::size_t index = 0; index < slots.size(); ++index)
        slots[index] = index < words.size() ? words[index] : "";
}

// A switch is exactly -LPT1 or -LPT2; it is taken out of the words so it names no file.
void takePortSwitches(std::array<std::string, 2>& words, std::int16_t& lptNumber) {
    lptNumber = 0;
    for (std::string& word : words) {
        if (isPortSwitch(word)) {
            lptNumber = static_cast<std::int16_t>(word.back() - '0');
            word.clear();
        }
    }
}

// A long name is taken only with a drive and a path from the root ("C:\..."). Its extension of
// three, two or one characters is replaced by "hex"; without one, ".hex" is appended.
std::optional<std::string> fileNameFromLongWord(const std::string& word) {
    if (word.compare(1, 2, ":\\") != 0) return std::nullopt;
    const std::size_t length = word.size();
    for (std::size_t extensionLength = 3; extensionLength >= 1; --extensionLength) {
        if (word[length - 1 - extensionLength] == '.')
            return word.substr(0, length - extensionLength) + "hex";
    }
    return word + ".hex";
}

// The file name a word stands for: a Linux path as it is, a DOS name by its length. Position
// L - 3 (from 1) holds the dot of a three-character extension.
std::optional<std::string> fileNameFromWord(const std::string& word) {
    if (isLinuxPath(word)) return word;
    const std::size_t length = word.size();
    const bool hasThreeCharacterExtension = length >= 4 && word[length - 4] == '.';
    if (length == 0) return std::nullopt;
    if (length <= 4) return word + ".HEX";
    if (length <= 8) return hasThreeCharacterExtension ? word : word + ".hex";
    if (length <= 12) return hasThreeCharacterExtension ? std::optional(word) : std::nullopt;
    return fileNameFromLongWord(word);
}

}  // namespace

bool isPortSwitch(std::string_view word) {
    const std::string upper = upperCase(word);
    return upper == "-LPT1" || upper == "-LPT2";
}

void parseCommandLine(std::span<const std::string> arguments, RunState& state) {
    takeFirstTwo(splitWords(arguments), state.commandWords);
    upperCaseDosWords(state.commandWords);
    takePortSwitches(state.commandWords, state.lptNumber);
    state.hexFileName.clear();
    for (const std::string& word : state.commandWords) {
        if (std::optional<std::string> name = fileNameFromWord(word)) state.hexFileName = *name;
    }
}

}  // namespace pelorin
