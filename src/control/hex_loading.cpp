#include "control/hex_loading.h"

#include <optional>
#include <string>

#include "image/hex_image.h"
#include "image/intel_hex.h"

namespace pelorin {
namespace {

std::string faultText(HexFault fault) {
    switch (fault) {
        case HexFault::notText: return "keine Textdatei, keine Intel-HEX-Datei";
        case HexFault::notHexadecimal: return "unzul\x84ssiges Zeichen";
        case HexFault::wrongLength: return "Satzl\x84nge falsch";
        case HexFault::checksumMismatch:
            return "Pr\x81"
                   "fsummenfehler";
        case HexFault::unknownRecordType: return "unbekannter Satztyp";
        case HexFault::malformedAddressRecord: return "Adresssatz fehlerhaft";
        case HexFault::outsideMemory:
            return "Adresse au\xE1"
                   "erhalb des Speichers";
        case HexFault::noDataRecord: return "keine Daten: kein Intel-HEX-Datensatz in der Datei";
        case HexFault::missingEndOfFile:
            return "Dateiende-Satz :00000001FF fehlt, Datei unvollst\x84ndig";
    }
    return {};
}

// The refusal stands on the line below the heading, where the programming rows would begin;
// like the programming-error line it is left open for the closing stage to end.
void showRefusal(Console& console, const HexFileRefused& refusal) {
    console.endLine();
    console.printText("      ****   " + hexRefusalText(refusal) + "   ****");
}

}  // namespace

std::string hexRefusalText(const HexFileRefused& refusal) {
    const std::optional<long> line = refusal.lineNumber();
    const std::string where = line ? "Zeile " + std::to_string(*line) + ": " : "";
    return where + faultText(refusal.fault());
}

LoadOutcome loadHexFile(Console& console, FileSystem& files, const DevicePart& part,
                        RunState& state) {
    console.printText("      Datei einlesen / Daten bearbeiten ");
    state.hexFile = files.openForReading(state.hexFileName);
    try {
        state.memoryImage = readHexImage(*state.hexFile, part.imageCells);
    } catch (const HexFileRefused& refusal) {
        showRefusal(console, refusal);
        return LoadOutcome::refused;
    }
    return LoadOutcome::loaded;
}

}  // namespace pelorin
