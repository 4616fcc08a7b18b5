#include "image/hex_writer.h"

#include <algorithm>
#include <vector>

#include "util/hex_text.h"

namespace pelorin {
namespace {

constexpr std::size_t bytesPerRecord = 16;

}  // namespace

std::string hexRecordLine(RecordType type, std::uint16_t address,
                          std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> bytes{
        static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
        static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(type)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (std::uint8_t byte : bytes) sum += byte;
    bytes.push_back(static_cast<std::uint8_t>(-sum));
    std::string line = ":";
    for (std::uint8_t byte : bytes) line += hexDigits(byte, 2);
    return line + "\r\n";
}

std::string hexDataRecords(std::span<const std::uint8_t> memory) {
    std::string text;
    for (std::size_t address = 0; address < memory.size(); address += bytesPerRecord) {
        const auto record =
            memory.subspan(address, std::min(bytesPerRecord, memory.size() - address));
        if (std::all_of(record.begin(), record.end(),
                        [](std::uint8_t byte) { return byte == 0xFF; }))
            continue;
        text += hexRecordLine(RecordType::data, static_cast<std::uint16_t>(address), record);
    }
    return text;
}

std::string hexTextOfMemory(std::span<const std::uint8_t> memory) {
    return hexDataRecords(memory) + hexRecordLine(RecordType::endOfFile, 0, {});
}

void writeHexFile(OutputFile& file, std::span<const std::uint8_t> memory) {
    file.write(hexTextOfMemory(memory));
    file.commit();
}

}  // namespace pelorin
