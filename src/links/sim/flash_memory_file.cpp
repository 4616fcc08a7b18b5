#include "links/sim/flash_memory_file.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

namespace pelorin {
namespace {

constexpr int bytesPerRecord = 16;
constexpr int dataRecord = 0x00;
constexpr int endOfFileRecord = 0x01;
constexpr int segmentAddressRecord = 0x02;
constexpr int linearAddressRecord = 0x04;

// The lock byte stands at 830000h: linear base 0083, offset 0.
constexpr int lockBitsBase = 0x0083;
constexpr int lockBitsOffset = 0x0000;

struct Record {
    int type;
    int address;
    std::vector<std::uint8_t> data;
};

// The checksum makes the sum of a record's bytes, itself included, 0 in its low eight bits.
int byteSum(const std::vector<std::uint8_t>& bytes) {
    int sum = 0;
    for (std::uint8_t byte : bytes) sum += byte;
    return sum & 0xFF;
}

std::string recordLine(const Record& record) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(record.data.size()),
                                    static_cast<std::uint8_t>(record.address >> 8),
                                    static_cast<std::uint8_t>(record.address),
                                    static_cast<std::uint8_t>(record.type)};
    bytes.insert(bytes.end(), record.data.begin(), record.data.end());
    bytes.push_back(static_cast<std::uint8_t>(-byteSum(bytes)));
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

// A line of a colon, then the count, the address, the type, the data and the checksum.
Record parseRecord(std::string_view line, int lineNumber) {
    if (line.size() % 2 != 1) refuse(lineNumber, "odd number of hex digits");
    std::vector<std::uint8_t> bytes;
    for (std::size_t position = 1; position < line.size(); position += 2) {
        const int high = hexDigit(line[position]);
        const int low = hexDigit(line[position + 1]);
        if (high < 0 || low < 0) refuse(lineNumber, "not a hex digit");
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    if (bytes.size() < 5 || bytes[0] + 5u != bytes.size()) refuse(lineNumber, "wrong length");
    if (byteSum(bytes) != 0) refuse(lineNumber, "checksum mismatch");
    return {bytes[3], bytes[1] << 8 | bytes[2], {bytes.begin() + 4, bytes.end() - 1}};
}

std::uint8_t lockByte(const LockBits& lockBits) {
    std::uint8_t byte = 0;
    for (std::size_t index = 0; index < lockBits.size(); ++index)
        if (lockBits[index]) byte |= static_cast<std::uint8_t>(1 << index);
    return byte;
}

LockBits lockBitsOfByte(std::uint8_t byte, int lineNumber) {
    if (byte > 0x07) refuse(lineNumber, "lock byte beyond lock bit 3");
    return {(byte & 1) != 0, (byte & 2) != 0, (byte & 4) != 0};
}

// Reads records in order; the linear base of the last address record says where data goes.
class RecordTaker {
public:
    // Returns false at the end-of-file record.
    bool take(const Record& record, int lineNumber) {
        switch (record.type) {
            case dataRecord: takeData(record, lineNumber); return true;
            case endOfFileRecord: return false;
            case segmentAddressRecord: takeBase(record, false, lineNumber); return true;
            case linearAddressRecord: takeBase(record, true, lineNumber); return true;
            default: refuse(lineNumber, "unknown record type");
        }
    }

    KeptFlash kept{};

private:
    // Only a base of 0 keeps the data inside the 8 KB; the lock byte has a linear base of its
    // own.
    void takeBase(const Record& record, bool linear, int lineNumber) {
        int base = 0;
        for (std::uint8_t byte : record.data) base = base << 8 | byte;
        lockBase_ = linear && base == lockBitsBase;
        if (base != 0 && !lockBase_) refuse(lineNumber, "address beyond 8 KB");
    }

    void takeData(const Record& record, int lineNumber) {
        if (lockBase_) {
            if (record.address != lockBitsOffset || record.data.size() != 1)
                refuse(lineNumber, "address beyond 8 KB");
            kept.lockBits = lockBitsOfByte(record.data[0], lineNumber);
            return;
        }
        if (record.address + static_cast<int>(record.data.size()) > flashSize)
            refuse(lineNumber, "address beyond 8 KB");
        std::copy(record.data.begin(), record.data.end(), kept.memory.begin() + record.address);
    }

    bool lockBase_ = false;
};

}  // namespace

std::string flashToHex(const FlashMemory& memory, const LockBits& lockBits) {
    std::string text;
    for (int address = 0; address < flashSize; address += bytesPerRecord) {
        const auto first = memory.begin() + address;
        const Record record{dataRecord, address, {first, first + bytesPerRecord}};
        const bool erased = std::all_of(record.data.begin(), record.data.end(),
                                        [](int byte) { return byte == 0xFF; });
        if (!erased) text += recordLine(record);
    }
    if (const std::uint8_t byte = lockByte(lockBits); byte != 0) {
        text += recordLine({linearAddressRecord, 0, {0x00, lockBitsBase}});
        text += recordLine({dataRecord, lockBitsOffset, {byte}});
    }
    return text + recordLine({endOfFileRecord, 0, {}});
}

KeptFlash keptFlashFromHex(std::string_view text) {
    RecordTaker taker;
    taker.kept.memory = erasedFlash();
    std::istringstream lines{std::string(text)};
    std::string line;
    for (int lineNumber = 1; std::getline(lines, line); ++lineNumber) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty()) continue;
        if (line.front() != ':') refuse(lineNumber, "not a record");
        if (!taker.take(parseRecord(line, lineNumber), lineNumber)) break;
    }
    return taker.kept;
}

FlashMemory flashFromHex(std::string_view text) {
    return keptFlashFromHex(text).memory;
}

}  // namespace pelorin
