#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "image/hex_lines.h"

namespace pelorin {

enum class RecordType : std::uint8_t {
    data = 0x00,
    endOfFile = 0x01,
    extendedSegmentAddress = 0x02,  // bits 4-19 of the addresses that follow
    startSegmentAddress = 0x03,
    extendedLinearAddress = 0x04,  // bits 16-31 of the addresses that follow
    startLinearAddress = 0x05,
};

struct HexRecord {
    long lineNumber = 0;
    RecordType type = RecordType::data;
    std::uint16_t loadAddress = 0;
    std::vector<std::uint8_t> data;
};

// What is wrong with a record, or with where its data would go.
enum class HexFault {
    notText,         // a byte that no text file holds: the file is no Intel HEX file at all
    notHexadecimal,  // a character that is no hexadecimal digit
    wrongLength,     // more or fewer digits than the byte count asks for
    checksumMismatch,
    unknownRecordType,
    malformedAddressRecord,  // an address record without exactly two bytes of address
    outsideMemory,           // a data byte whose address has no cell in the image
    noDataRecord,      // the whole file: not one data byte (no Intel HEX file, or an empty one)
    missingEndOfFile,  // the whole file: no end-of-file record, so it may have been cut short
};

// A file that is not a sound Intel HEX file for this device: the line and what is wrong, or
// what is wrong with the file as a whole (no line).
class HexFileRefused : public std::exception {
public:
    HexFileRefused(long lineNumber, HexFault fault) : lineNumber_(lineNumber), fault_(fault) {}
    explicit HexFileRefused(HexFault fault) : fault_(fault) {}
    std::optional<long> lineNumber() const { return lineNumber_; }
    HexFault fault() const { return fault_; }
    const char* what() const noexcept override { return "Intel HEX file refused"; }

private:
    std::optional<long> lineNumber_;
    HexFault fault_;
};

// The record on a line: ":", the byte count, the load address, the type, the data bytes and a
// checksum that brings the sum of all bytes to 0 modulo 256, digits in either case. A line that
// does not begin with ":" holds no record (nothing); one that does must be a whole record, or
// HexFileRefused is thrown.
std::optional<HexRecord> parseRecordLine(const TextLine& line);

}  // namespace pelorin
