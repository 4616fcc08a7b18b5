#include "links/sim/flash_memory_file.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>

#include "image/hex_writer.h"
#include "image/intel_hex.h"

namespace pelorin {
namespace {

// The lock byte stands at 830000h: linear base 0083, offset 0.
constexpr std::uint16_t lockBitsBase = 0x0083;
constexpr std::uint16_t lockBitsOffset = 0x0000;

[[noreturn]] void refuse(long lineNumber, const std::string& problem) {
    throw FlashFileError("Zeile " + std::to_string(lineNumber) + ": " + problem);
}

std::string faultText(HexFault fault) {
    switch (fault) {
        case HexFault::notText: return "keine Textdatei";
        case HexFault::notHexadecimal: return "keine Hexziffer";
        case HexFault::wrongLength: return "falsche L\x84nge";
        case HexFault::checksumMismatch:
            return "Pr\x81"
                   "fsumme falsch";
        case HexFault::unknownRecordType: return "unbekannter Satztyp";
        case HexFault::malformedAddressRecord: return "Adresssatz fehlerhaft";
        case HexFault::outsideMemory:
            return "Adresse \x81"
                   "ber 8 KB hinaus";
        // Faults of a whole file; a line's record can't have them.
        case HexFault::noDataRecord:
        case HexFault::missingEndOfFile: break;
    }
    return "kein Datensatz";
}

// The record on a line of the memory file, which holds nothing but records.
HexRecord recordOf(const TextLine& line) {
    try {
        if (std::optional<HexRecord> record = parseRecordLine(line)) return *record;
    } catch (const HexFileRefused& refused) {
        refuse(line.number, faultText(refused.fault()));
    }
    refuse(line.number, "kein Datensatz");
}

std::uint8_t lockByte(const LockBits& lockBits) {
    std::uint8_t byte = 0;
    for (std::size_t index = 0; index < lockBits.size(); ++index)
        if (lockBits[index]) byte |= static_cast<std::uint8_t>(1 << index);
    return byte;
}

LockBits lockBitsOfByte(std::uint8_t byte, long lineNumber) {
    if (byte > 0x07)
        refuse(lineNumber,
               "Sperrbyte \x81"
               "ber Sperrbit 3 hinaus");
    return {(byte & 1) != 0, (byte & 2) != 0, (byte & 4) != 0};
}

// Reads records in order; the linear base of the last address record says where data goes.
class RecordTaker {
public:
    // Returns false at the end-of-file record.
    bool take(const HexRecord& record) {
        switch (record.type) {
            case RecordType::data: takeData(record); return true;
            case RecordType::endOfFile: return false;
            case RecordType::extendedSegmentAddress: takeBase(record, false); return true;
            case RecordType::extendedLinearAddress: takeBase(record, true); return true;
            default: refuse(record.lineNumber, "unbekannter Satztyp");
        }
    }

    KeptFlash kept{};

private:
    // Only a base of 0 keeps the data inside the 8 KB; the lock byte has a linear base of its
    // own.
    void takeBase(const HexRecord& record, bool linear) {
        const int base = record.data[0] << 8 | record.data[1];
        lockBase_ = linear && base == lockBitsBase;
        if (base != 0 && !lockBase_)
            refuse(record.lineNumber,
                   "Adresse \x81"
                   "ber 8 KB hinaus");
    }

    void takeData(const HexRecord& record) {
        if (lockBase_) {
            if (record.loadAddress != lockBitsOffset || record.data.size() != 1)
                refuse(record.lineNumber,
                       "Adresse \x81"
                       "ber 8 KB hinaus");
            kept.lockBits = lockBitsOfByte(record.data[0], record.lineNumber);
            return;
        }
        if (record.loadAddress + record.data.size() > flashSize)
            refuse(record.lineNumber,
                   "Adresse \x81"
                   "ber 8 KB hinaus");
        std::copy(record.data.begin(), record.data.end(), kept.memory.begin() + record.loadAddress);
    }

    bool lockBase_ = false;
};

}  // namespace

std::string flashToHex(const FlashMemory& memory, const LockBits& lockBits) {
    std::string text = hexDataRecords(memory);
    if (const std::uint8_t byte = lockByte(lockBits); byte != 0) {
        const std::uint8_t base[] = {lockBitsBase >> 8, lockBitsBase & 0xFF};
        text += hexRecordLine(RecordType::extendedLinearAddress, 0, base);
        text += hexRecordLine(RecordType::data, lockBitsOffset, std::span(&byte, 1));
    }
    return text + hexRecordLine(RecordType::endOfFile, 0, {});
}

KeptFlash keptFlashFromHex(std::string_view text) {
    RecordTaker taker;
    taker.kept.memory = erasedFlash();
    std::istringstream lines{std::string(text)};
    std::string line;
    for (long lineNumber = 1; std::getline(lines, line); ++lineNumber) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty()) continue;
        if (!taker.take(recordOf({.number = lineNumber, .content = line}))) break;
    }
    return taker.kept;
}

FlashMemory flashFromHex(std::string_view text) {
    return keptFlashFromHex(text).memory;
}

}  // namespace pelorin
