#pragma once

#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "end_to_end/program_run.h"
#include "image/hex_fixtures.h"
#include "image/hex_image.h"
#include "image/intel_hex.h"

namespace pelorin::testing {

// What the fault tests do to a run and look at afterwards: the device lines, the simulated
// device's memory file and the terminal.

// The last value of the data register in a Value Change Dump, from its lines (mosi bit 0,
// reset bit 2, sck bit 3); nothing until all three are known.
inline std::optional<int> lastDataRegisterValue(const std::string& dump) {
    const std::map<std::string, int> bitOfLine{{"mosi", 0}, {"reset", 2}, {"sck", 3}};
    std::map<char, int> bitOfIdentifier;
    std::map<int, int> levelOfBit;
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first, kind, width, identifier, name;
        words >> first;
        if (first == "$var" && words >> kind >> width >> identifier >> name &&
            bitOfLine.contains(name) && identifier.size() == 1)
            bitOfIdentifier[identifier[0]] = bitOfLine.at(name);
        if (line.size() == 2 && (line[0] == '0' || line[0] == '1') &&
            bitOfIdentifier.contains(line[1]))
            levelOfBit[bitOfIdentifier[line[1]]] = line[0] - '0';
    }
    if (levelOfBit.size() != bitOfLine.size()) return std::nullopt;
    int value = 0;
    for (const auto& [bit, level] : levelOfBit) value |= level << bit;
    return value;
}

// The image of a sound Intel HEX file: every line that holds anything a whole record, and the
// last record the end of the file. Nothing for a file cut short or damaged. A file of the end
// record alone (an erased memory) gives an image with nothing present, which the loading
// stage would refuse to program.
inline std::optional<MemoryImage> soundHexImage(const std::string& bytes) {
    try {
        TextInput input(bytes);
        HexLineReader lines(input);
        std::optional<RecordType> lastType;
        while (const std::optional<TextLine> line = lines.nextLine()) {
            if (line->content.empty()) continue;
            const std::optional<HexRecord> record = parseRecordLine(*line);
            if (!record) return std::nullopt;
            lastType = record->type;
        }
        if (lastType != RecordType::endOfFile) return std::nullopt;
        TextInput again(bytes);
        return readHexImage(again);
    } catch (const HexFileRefused& refusal) {
        if (refusal.fault() == HexFault::noDataRecord) return MemoryImage();
        return std::nullopt;
    }
}

// The same flash contents: a byte that the file leaves out is erased (FF) in the device.
inline bool sameFlash(const MemoryImage& left, const MemoryImage& right) {
    const auto flashByte = [](const MemoryImage& image, int address) {
        return image.present[address] ? image.value[address] : 0xFF;
    };
    if (left.cellCount() != right.cellCount()) return false;
    for (int address = 0; address < left.cellCount(); ++address)
        if (flashByte(left, address) != flashByte(right, address)) return false;
    return true;
}

// The terminal is the shell's again: line mode and echo on, and after the program's last
// colour, if it drew at all, the colours reset and the cursor shown.
inline ::testing::AssertionResult terminalGivenBack(const TerminalRun& run) {
    if ((run.modesAtEnd.c_lflag & ICANON) == 0 || (run.modesAtEnd.c_lflag & ECHO) == 0)
        return ::testing::AssertionFailure() << "the terminal was left in raw mode";
    const std::size_t lastColour = run.output.rfind("\x1b[0;97;44m");
    if (lastColour == std::string::npos) return ::testing::AssertionSuccess();
    if (run.output.find("\x1b[0m", lastColour) == std::string::npos ||
        run.output.find("\x1b[?25h", lastColour) == std::string::npos)
        return ::testing::AssertionFailure() << "colours or cursor not given back";
    return ::testing::AssertionSuccess();
}

// Makes the terminal larger. The replica is made anew at the new size, since the program
// draws the whole screen again and a replica smaller than what is drawn cannot take it.
inline void growTerminal(TerminalRun& run, int rows, int columns) {
    run.screen = TerminalScreen(rows, columns);
    run.resize(rows, columns);
}

}  // namespace pelorin::testing
