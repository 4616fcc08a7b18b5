#include "image/intel_hex.h"

#include <algorithm>
#include <string_view>

namespace pelorin {
namespace {

// Byte count, two address bytes, type and checksum: the bytes of a record besides its data.
constexpr std::size_t frameBytes = 5;

int digitValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    return -1;
}

// The bytes that the digits after ":" spell.
std::vector<std::uint8_t> recordBytes(std::string_view digits, long lineNumber) {
    const auto isDigit = [](char character) { return digitValue(character) >= 0; };
    if (!std::all_of(digits.begin(), digits.end(), isDigit))
        throw HexFileRefused(lineNumber, HexFault::notHexadecimal);
    if (digits.size() % 2 != 0) throw HexFileRefused(lineNumber, HexFault::wrongLength);
    std::vector<std::uint8_t> bytes;
    for (std::size_t place = 0; place < digits.size(); place += 2)
        bytes.push_back(static_cast<std::uint8_t>(digitValue(digits[place]) * 16 +
                                                  digitValue(digits[place + 1])));
    return bytes;
}

bool checksumMatches(const std::vector<std::uint8_t>& bytes) {
    unsigned sum = 0;
    for (std::uint8_t byte : bytes) sum += byte;
    return sum % 256 == 0;
}

bool isAddressRecord(RecordType type) {
    return type == RecordType::extendedSegmentAddress || type == RecordType::extendedLinearAddress;
}

}  // namespace

std::optional<HexRecord> parseRecordLine(const TextLine& line) {
    if (line.content.empty() || line.content.front() != ':') return std::nullopt;
    const std::vector<std::uint8_t> bytes =
        recordBytes(std::string_view(line.content).substr(1), line.number);
    if (bytes.size() < frameBytes || bytes.size() != frameBytes + bytes[0])
        throw HexFileRefused(line.number, HexFault::wrongLength);
    if (!checksumMatches(bytes)) throw HexFileRefused(line.number, HexFault::checksumMismatch);
    if (bytes[3] > static_cast<std::uint8_t>(RecordType::startLinearAddress))
        throw HexFileRefused(line.number, HexFault::unknownRecordType);

    HexRecord record;
    record.lineNumber = line.number;
    record.type = static_cast<RecordType>(bytes[3]);
    record.loadAddress = static_cast<std::uint16_t>(bytes[1] * 256 + bytes[2]);
    record.data.assign(bytes.begin() + 4, bytes.end() - 1);
    if (isAddressRecord(record.type) && record.data.size() != 2)
        throw HexFileRefused(line.number, HexFault::malformedAddressRecord);
    return record;
}

}  // namespace pelorin
