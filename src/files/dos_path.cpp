#include "files/dos_path.h"

#include <algorithm>
#include <cstdint>

#include "errors/numbered_error.h"
#include "util/cp437.h"

namespace pelorin {
namespace {

bool isSeparator(char character) {
    return character == '\\' || character == '/';
}

bool isAsciiLetter(char character) {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z');
}

std::string_view withoutDrive(std::string_view dosName) {
    const bool hasDrive = dosName.size() >= 2 && dosName[1] == ':' && isAsciiLetter(dosName[0]);
    return hasDrive ? dosName.substr(2) : dosName;
}

// U+00C0 to U+00DE are the bytes 0xC3 0x80 to 0xC3 0x9E; their small letters lie 0x20 higher.
// U+00D7 is the multiplication sign, which has no small form.
bool isLatin1Capital(std::string_view utf8, std::size_t position) {
    if (utf8[position] != '\xC3' || position + 1 >= utf8.size()) return false;
    const auto second = static_cast<unsigned char>(utf8[position + 1]);
    return second >= 0x80 && second <= 0x9E && second != 0x97;
}

std::string foldedCase(std::string_view utf8) {
    std::string folded(utf8);
    for (std::size_t position = 0; position < folded.size(); ++position) {
        if (folded[position] >= 'A' && folded[position] <= 'Z') {
            folded[position] = static_cast<char>(folded[position] - 'A' + 'a');
        } else if (isLatin1Capital(folded, position)) {
            folded[position + 1] = static_cast<char>(folded[position + 1] + 0x20);
            ++position;
        }
    }
    return folded;
}

}  // namespace

DosPath parseDosPath(std::string_view dosName) {
    const std::string_view path = withoutDrive(dosName);
    if (path.empty() || isSeparator(path.back()) || path.find('\0') != std::string_view::npos)
        throw NumberedError(ErrorNumber::badFileName);
    DosPath parsed;
    parsed.absolute = isSeparator(path.front());
    std::size_t start = 0;
    while (start < path.size()) {
        const std::size_t end = std::min(path.find_first_of("\\/", start), path.size());
        // Doubled separators name no empty directory, as on DOS.
        if (end > start)
            parsed.components.push_back(cp437TextUtf8(path.substr(start, end - start)));
        start = end + 1;
    }
    return parsed;
}

std::optional<std::string> matchingEntry(std::string_view component,
                                         std::span<const std::string> entries) {
    if (std::find(entries.begin(), entries.end(), component) != entries.end())
        return std::string(component);
    const std::string wanted = foldedCase(component);
    std::optional<std::string> match;
    for (const std::string& entry : entries) {
        if (foldedCase(entry) != wanted) continue;
        if (match) return std::nullopt;
        match = entry;
    }
    return match;
}

}  // namespace pelorin
