#include "errors/error_texts.h"

#include <array>
#include <string_view>

namespace pelorin {
namespace {

struct ErrorEntry {
    std::int16_t number;
    std::string_view text;
};

constexpr std::array errorTable{
    ErrorEntry{5, "Unzul\x84ssiger Funktionsaufruf"},
    ErrorEntry{6,
               "\x9A"
               "berlauf"},
    ErrorEntry{7, "Speicherkapazit\x84t reicht nicht aus"},
    ErrorEntry{53, "Datei nicht gefunden"},
    ErrorEntry{57, "Ger\x84te-E/A-Fehler"},
    ErrorEntry{61, "Diskette/Festplatte voll"},
    ErrorEntry{62, "Eingabe nach Dateiende"},
    ErrorEntry{64, "Unzul\x84ssiger Dateiname"},
    ErrorEntry{68, "Ger\x84t nicht verf\x81gbar"},
    ErrorEntry{70, "Zugriff nicht gestattet"},
    ErrorEntry{71, "Diskette nicht bereit"},
    ErrorEntry{72, "Datentr\x84gerfehler"},
    ErrorEntry{75, "Pfad-/Datei-Zugriffsfehler"},
    ErrorEntry{76, "Pfad nicht gefunden"},
};

}  // namespace

std::string errorText(std::int16_t errorNumber) {
    for (const ErrorEntry& entry : errorTable)
        if (entry.number == errorNumber) return std::string(entry.text);
    return "Fehler kann nicht ausgegeben werden";
}

}  // namespace pelorin
