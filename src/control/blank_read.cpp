#include "control/blank_read.h"

#include <algorithm>
#include <memory>

#include "errors/numbered_error.h"
#include "image/hex_writer.h"

namespace pelorin {
namespace {

bool everyByteErased(std::span<const std::uint8_t> memory) {
    return std::all_of(memory.begin(), memory.end(),
                       [](std::uint8_t byte) { return byte == 0xFF; });
}

// Whether the file holds other text than the new one: at most one byte more than that is read.
bool holdsOtherText(FileSystem& files, const std::string& fileName, const std::string& newText) {
    std::unique_ptr<InputFile> file;
    try {
        file = files.openForReading(fileName);
    } catch (const NumberedError& error) {
        if (error.number() == ErrorNumber::fileNotFound) return false;
        throw;
    }
    std::string text(newText.size() + 1, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const std::size_t count = file->read(text.data() + filled, text.size() - filled);
        if (count == 0) break;
        filled += count;
    }
    text.resize(filled);
    return !text.empty() && text != newText;
}

void showLine(Console& console, const std::string& line) {
    console.printText(line);
    console.endLine();
}

}  // namespace

BlankReadOutcome checkBlankRead(Console& console, FileSystem& files, const DevicePart& part,
                                const std::string& fileName, std::span<const std::uint8_t> memory) {
    if (part.signature || !everyByteErased(memory)) return BlankReadOutcome::write;
    showLine(console, "      Jedes Byte ist FF: Baustein leer oder nicht angeschlossen");
    if (!holdsOtherText(files, fileName, hexTextOfMemory(memory))) return BlankReadOutcome::write;
    showLine(console, "      ****   Die Datei h\x84lt Daten und bleibt, wie sie war   ****");
    return BlankReadOutcome::keepFile;
}

}  // namespace pelorin
