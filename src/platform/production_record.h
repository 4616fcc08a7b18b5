#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "platform/clock.h"

namespace pelorin {

// What the record keeps of one chip. Texts are code page 437, as everywhere in the program.
struct ChipRecord {
    WallTime started;
    double seconds = 0.0;                       // from taking the number to the chip's end
    std::optional<std::uint64_t> serialNumber;  // the number the chip holds
    std::string part;                           // AT89S8252
    std::string signature;                      // "1E 52 06" as read; "" where none was
    std::string hexFileName;                    // a Linux path in the bytes Linux names it by
    std::optional<std::uint32_t> crc;  // of the image as programmed (image/image_checksum.h)
    std::string result;                // ok, failed at 0123, failed: ..., refused: ...
};

struct SerialNumberTake {
    std::uint64_t number = 0;  // the number taken, or the one that does not fit
    bool taken = false;        // false: the number does not fit and stays where it was kept
    std::string digits;        // the number as it is kept, also one beyond 64 bits
};

// The production line a run belongs to, in a database (--line=CONNINFO, --line-name=NAME).
struct LineAddress {
    std::string connection;  // a libpq connection string or URI, in code page 437
    std::string name = "default";

    bool operator==(const LineAddress&) const = default;
};

// The record could no longer take a number or keep a row: the database went away, refused the
// statement or did not answer in time. The reason is one line in code page 437.
class RecordLost : public std::exception {
public:
    explicit RecordLost(std::string reason) : reason_(std::move(reason)) {}
    const std::string& reason() const { return reason_; }
    const char* what() const noexcept override { return reason_.c_str(); }

private:
    std::string reason_;
};

// Where a production line keeps its serial numbers and a row for every chip: the counter and
// log files, or a database that several stations share. A number is taken for good before its
// chip is touched, so a station that fails mid-chip never has it given again; the row follows
// when the chip is done.
class ProductionRecord {
public:
    virtual ~ProductionRecord() = default;
    // The next number, taken for good when it is at most largest; a larger one is left.
    virtual SerialNumberTake takeNumber(std::uint64_t largest) = 0;
    virtual void writeRow(const ChipRecord& record) = 0;
};

}  // namespace pelorin
