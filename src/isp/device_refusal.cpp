#include "isp/device_refusal.h"

#include "isp/crystal_timing.h"
#include "isp/part_identification.h"
#include "util/hex_text.h"

namespace pelorin {
namespace {

std::string otherPartText(const DevicePart& part, const DeviceEntry& entry) {
    const DevicePart* found = partWithSignature(entry.signature);
    const std::string which =
        found ? std::string(found->shownName) : std::string("unbekannter Baustein");
    return "Signatur " + signatureText(entry.signature) + ": " + which + " statt " +
           std::string(part.shownName);
}

}  // namespace

std::string signatureText(const std::array<std::uint8_t, 3>& signature) {
    return hexDigits(signature[0], 2) + " " + hexDigits(signature[1], 2) + " " +
           hexDigits(signature[2], 2);
}

std::optional<std::string> deviceRefusalText(const DevicePart& part, const DeviceEntry& entry,
                                             DeviceUse use) {
    const std::string locked = "Baustein gesperrt (Modus " + std::to_string(entry.lockMode) + "): ";
    switch (entry.outcome) {
        case EntryOutcome::noAnswer:
            return "Keine Antwort: Verdrahtung, Versorgung, Quarz pr\x81"
                   "fen";
        case EntryOutcome::wrongSignature: return otherPartText(part, entry);
        case EntryOutcome::signatureHidden:
            if (use == DeviceUse::read) return locked + "Speicher nicht lesbar";
            if (use == DeviceUse::compare) return locked + "Speicher nicht vergleichbar";
            return locked + "Signatur nicht lesbar";
        case EntryOutcome::lockContradicted:
            return "Sperrmodus " + std::to_string(entry.lockMode) + " gemeldet, doch Signatur " +
                   signatureText(entry.signature) + " lesbar";
        case EntryOutcome::ready: break;
    }
    if (entry.lockMode == 2 && use == DeviceUse::programWithoutErase)
        return locked + "nur nach L\x94schen programmierbar";
    return std::nullopt;
}

std::optional<std::string> deviceRefusalLine(const DevicePart& part, const DeviceEntry& entry,
                                             DeviceUse use) {
    const std::optional<std::string> text = deviceRefusalText(part, entry, use);
    if (!text) return std::nullopt;
    return "      ****   " + *text + "   ****";
}

// Another part's signature is what it says; every other refusal may come of misread bits.
bool crystalMayBeTheCause(const DeviceEntry& entry) {
    return entry.outcome != EntryOutcome::wrongSignature || !partWithSignature(entry.signature);
}

void showCrystalHint(Console& console, const DeviceLink& device) {
    if (!device.crystalHz) return;
    console.printText(crystalHintLine(*device.crystalHz));
    console.endLine();
}

std::optional<Refusal> linkRefusal(const DevicePart& part, const LinkAbilities& abilities) {
    if (part.frameLength == 4 || abilities.threeByteFrames) return std::nullopt;
    std::string names;
    for (const DevicePart* other : partsFoundBySignature())
        names += (names.empty() ? "" : ", ") + std::string(other->name);
    const std::string shown(part.shownName);
    return Refusal({"Den " + shown + " kann dieser Programmer nicht programmieren: er nimmt",
                    "nur Befehle aus 4 Bytes, der " + shown + " braucht 3.",
                    "M\x94gliche Bausteine: " + names + " (PELORIN_DEVICE, ohne sie nach",
                    "der Signatur)."});
}

}  // namespace pelorin
