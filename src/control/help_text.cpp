#include "control/help_text.h"

#include <sstream>

#include "isp/device_parts.h"

namespace pelorin {
namespace {

// The paragraph broken at blanks into lines of at most 79 columns, each ended by "\n": the
// first one grows with every link the program has.
std::string wrappedParagraph(const std::string& paragraph) {
    constexpr std::size_t longestLine = 79;
    std::istringstream words(paragraph);
    std::string text;
    std::string line;
    for (std::string word; words >> word;) {
        if (!line.empty() && line.size() + 1 + word.size() > longestLine) {
            text += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return text + line + "\n";
}

}  // namespace

std::string usageLine() {
    return "Aufruf: pelorin [--read=DATEI | --verify] [--lock=MODUS] [-LPT1|-LPT2] [Datei]\n";
}

Refusal usageRefusal(const std::string& problem) {
    std::string usage = usageLine();
    usage.pop_back();  // its line end
    return Refusal({problem, usage});
}

std::string helpText(const std::string& portBackendNames, const std::string& linkKinds) {
    return wrappedParagraph(
               "pelorin schreibt eine Intel-HEX-Datei \x81"
               "ber " +
               linkKinds +
               " in den Flash eines 8051-Mikrocontrollers und pr\x81"
               "ft jedes Byte.") +
           "\n" + usageLine() +
           "\nVorg\x84nge:\n"
           "  (keiner)      Datei programmieren, auf Wunsch vorher l\x94schen\n"
           "  --read=DATEI  den ganzen Speicher als Intel HEX in DATEI schreiben\n"
           "  --verify      Datei mit dem Speicher vergleichen, nichts schreiben\n"
           "  --lock=MODUS  nach fehlerfreiem Programmieren sperren: 2 kein Programmieren\n"
           "                mehr, 3 auch kein Lesen, 4 auch keine Ausf\x81hrung von au\xE1"
           "en\n"
           "  --help        diese Hilfe\n"
           "  --version     Name und Version\n"
           "  --            Ende der Optionen: alle weiteren W\x94rter sind Port und Datei\n"
           "\nSerienfertigung (nur beim Programmieren):\n"
           "  --repeat      nach jedem Baustein fragen, ob der n\x84"
           "chste folgt (J/N, Enter J)\n"
           "  --serial-number=ADR,LEN[,FORMAT]\n"
           "                jedem Baustein die n\x84"
           "chste Seriennummer geben: LEN (1 bis 8)\n"
           "                Bytes ab ADR (hex), bin (h\x94"
           "chstes Byte zuerst) oder ascii\n"
           "  --serial-file=DATEI  der Z\x84hler der Nummern (sonst Pelorin.ser)\n"
           "  --log=DATEI   je Baustein eine Zeile CSV: Zeit, Nummer, Ergebnis, CRC-32 ...\n"
           "\nPort und Datei:\n"
           "  -LPT1, -LPT2  die Parallelschnittstelle (sonst die gespeicherte oder Frage)\n"
           "  Datei         die HEX-Datei: 1 bis 8 Zeichen bekommen .hex, 9 bis 12 Zeichen\n"
           "                brauchen eine Endung, l\x84ngere nur als DOS-Pfad (C:\\A\\B.HEX);\n"
           "                ein Linux-Pfad mit / (../build/app.ihx) gilt, wie er dasteht\n"
           "\nEinstellungen:\n"
           "  PELORIN_PORT=NAME         Anschluss: " +
           portBackendNames +
           "\n"
           "  PELORIN_GPIO=LEITUNGEN    mit gpio: Chip und Leitungen (0:mosi=10,...)\n"
           "  PELORIN_TTY=GER\x8ET         mit arduino: die Schnittstelle (/dev/ttyACM0)\n"
           "  PELORIN_BAUD=RATE         mit arduino: Baudrate des Sketches (19200)\n"
           "  PELORIN_USB=NUMMER        mit usbasp: Seriennummer oder Bus:Ger\x84t (001:004)\n"
           "  PELORIN_DEVICE=NAME       Baustein: " +
           devicePartNames() +
           "\n"
           "  PELORIN_CRYSTAL=MHZ       der Quarz des Zielsystems (11.0592): Takt danach\n"
           "  PELORIN_TRACE=DATEI       die Leitungen als Value Change Dump mitschreiben\n"
           "  PELORIN_TERMINAL=BEFEHL   statt term.exe \x81"
           "ber /bin/sh starten\n"
           "  PELORIN_SIM_DEVICE=NAME   Simulation: der Baustein auf der Platine\n"
           "  PELORIN_SIM_FLASH=DATEI   Simulation: Speicher und Sperrbits behalten\n"
           "  PELORIN_SIM_WRITE_US=N    Simulation: Schreibzeit in \xE6s (2000, S51/S52 405)\n"
           "  PELORIN_SIM_SCK_MIN_NS=N  Simulation: k\x81rzeste Phase in ns (2000, S51/S52 667)\n"
           "  PELORIN_SIM_CRYSTAL=MHZ   Simulation: der Quarz auf der Platine\n"
           "  PELORIN_SIM_FAULT=FEHLER  Simulation: absent, locked[=MODUS], slow, stuck=ADR\n"
           "\nR\x81"
           "ckgabewerte:\n"
           "  0      ohne Fehler zu Ende\n"
           "  1      Fehlermeldung, Aufruf abgewiesen oder Port nicht nutzbar\n"
           "  2      ein Byte nicht best\x84tigt, ein Unterschied beim Vergleich, eine Sperre\n"
           "         nicht gesetzt, der Baustein stumm, fremd oder gesperrt\n"
           "         (in einer Serie: bei einem ihrer Bausteine)\n"
           "  3      kein brauchbarer Dateiname\n"
           "  4      HEX-Datei abgewiesen, nichts programmiert\n"
           "  128+n  Signal n\n"
           "\nHandbuch: man pelorin (im Quellbaum: man -l doc/pelorin.1)\n";
}

std::string versionText() {
    return "pelorin " PELORIN_VERSION "\n";
}

}  // namespace pelorin
