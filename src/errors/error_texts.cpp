#include "errors/error_texts.h"

#include <array>
#include <string_view>

namespace pelorin {
namespace {

struct ErrorEntry {
    ErrorNumber number;
    std::string_view text;
};

constexpr std::array errorTable{
    ErrorEntry{ErrorNumber::illegalFunctionCall, "Unzul\x84ssiger Funktionsaufruf"},
    ErrorEntry{ErrorNumber::overflow,
               "\x9A"
               "berlauf"},
    ErrorEntry{ErrorNumber::outOfMemory, "Speicherkapazit\x84t reicht nicht aus"},
    ErrorEntry{ErrorNumber::fileNotFound, "Datei nicht gefunden"},
    ErrorEntry{ErrorNumber::deviceIoError, "Ger\x84te-E/A-Fehler"},
    ErrorEntry{ErrorNumber::diskFull, "Diskette/Festplatte voll"},
    ErrorEntry{ErrorNumber::inputPastEnd, "Eingabe nach Dateiende"},
    ErrorEntry{ErrorNumber::badFileName, "Unzul\x84ssiger Dateiname"},
    ErrorEntry{ErrorNumber::tooManyFiles, "Zu viele Dateien"},
    ErrorEntry{ErrorNumber::deviceUnavailable, "Ger\x84t nicht verf\x81gbar"},
    ErrorEntry{ErrorNumber::permissionDenied, "Zugriff nicht gestattet"},
    ErrorEntry{ErrorNumber::diskNotReady, "Diskette nicht bereit"},
    ErrorEntry{ErrorNumber::diskMediaError, "Datentr\x84gerfehler"},
    ErrorEntry{ErrorNumber::pathFileAccessError, "Pfad-/Datei-Zugriffsfehler"},
    ErrorEntry{ErrorNumber::pathNotFound, "Pfad nicht gefunden"},
};

}  // namespace

std::string errorText(ErrorNumber number) {
    for (const ErrorEntry& entry : errorTable)
        if (entry.number == number) return std::string(entry.text);
    return "Fehler kann nicht ausgegeben werden";
}

}  // namespace pelorin
