#include "platform/sim/flash_memory_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace pelorin {
namespace {

constexpr int bytesPerRecord = 16;
constexpr int dataRecord = 0x00;
constexpr int endOfFileRecord = 0x01;
constexpr int segmentAddressRecord = 0x02;
constexpr int linearAddressRecord = 0x04;

std::string recordLine(int type, int address, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(data.size()),
                                    static_cast<std::uint8_t>(address >> 8),
                                    static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(type)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    int sum = 0;
    for (std::uint8_t byte : bytes) sum += byte;
    bytes.push_back(static_cast<std::uint8_t>(-sum));
    std::string line = ":";
    char digits[3];
    for (std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        line += digits;
    }
    return line + "\r\n";
}

[[noreturn]] void refuse(int lineNumber, const std::string& problem) {
    throw FlashFileError("line " + std::to_string(lineNumber) + ": " + problem);
}

int hexDigit(char character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    return -1;
}

// The bytes after the colon: count, address, type, data, checksum.
std::vector<std::uint8_t> recordBytes(std::string_view line, int lineNumber) {
    if (line.size() % 2 != 1) refuse(lineNumber, "odd number of hex digits");
    std::vector<std::uint8_t> bytes;
    for (std::size_t position = 1; position < line.size(); position += 2) {
        const int high = hexDigit(line[position]);
        const int low = hexDigit(line[position + 1]);
        if (high < 0 || low < 0) refuse(lineNumber, "not a hex digit");
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    if (bytes.size() < 5 || bytes[0] + 5u != bytes.size()) refuse(lineNumber, "wrong length");
    int sum = 0;
    for (std::uint8_t byte : bytes) sum += byte;
    if ((sum & 0xFF) != 0) refuse(lineNumber, "checksum mismatch");
    return bytes;
}

// Returns false at the end-of-file record.
bool takeRecord(std::string_view line, int lineNumber, FlashMemory& memory) {
    const std::vector<std::uint8_t> bytes = recordBytes(line, lineNumber);
    const int count = bytes[0];
    const int address = bytes[1] << 8 | bytes[2];
    const bool zeroData = std::all_of(bytes.begin() + 4, bytes.end() - 1, [](auto b) { return b == 0; });
    switch (bytes[3]) {
    case dataRecord:
        if (address + count > flashSize) refuse(lineNumber, "address beyond 8 KB");
        std::copy(bytes.begin() + 4, bytes.end() - 1, memory.begin() + address);
        return true;
    case endOfFileRecord:
        return false;
    case segmentAddressRecord:
    case linearAddressRecord:
        if (!zeroData) refuse(lineNumber, "address beyond 8 KB");
        return true;
    default:
        refuse(lineNumber, "unknown record type");
    }
}

}  // namespace

std::string flashToHex(const FlashMemory& memory) {
    std::string text;
    for (int address = 0; address < flashSize; address += bytesPerRecord) {
        const auto first = memory.begin() + address;
        std::vector<std::uint8_t> data(first, first + bytesPerRecord);
        if (std::all_of(data.begin(), data.end(), [](auto b) { return b == 0xFF; })) continue;
        text += recordLine(dataRecord, address, data);
    }
    return text + recordLine(endOfFileRecord, 0, {});
}

FlashMemory flashFromHex(std::string_view text) {
    FlashMemory memory;
    memory.fill(0xFF);
    std::istringstream lines{std::string(text)};
    std::string line;
    for (int lineNumber = 1; std::getline(lines, line); ++lineNumber) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty()) continue;
        if (line.front() != ':') refuse(lineNumber, "not a record");
        if (!takeRecord(line, lineNumber, memory)) break;
    }
    return memory;
}

std::optional<FlashMemory> readFlashFile(const std::string& path) {
    if (!std::filesystem::exists(path)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) throw FlashFileError(std::strerror(errno));
    std::ostringstream text;
    text << file.rdbuf();
    return flashFromHex(text.str());
}

void writeFlashFile(const std::string& path, const FlashMemory& memory) {
    std::string temporary = path + ".XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) throw FlashFileError(std::strerror(errno));
    // mkstemp makes the file private; the memory file is an ordinary one.
    fchmod(descriptor, 0644);
    const std::string text = flashToHex(memory);
    bool complete = write(descriptor, text.data(), text.size()) ==
                    static_cast<ssize_t>(text.size());
    complete = close(descriptor) == 0 && complete;
    if (!complete || std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = errno != 0 ? std::strerror(errno) : "incomplete write";
        std::remove(temporary.c_str());
        throw FlashFileError(reason);
    }
}

}  // namespace pelorin
