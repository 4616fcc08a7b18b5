#include "links/arduino/arduino_refusals.h"

#include <algorithm>
#include <cerrno>

#include "links/arduino/firmware_protocol.h"
#include "platform/port_refusal.h"
#include "util/hex_text.h"

namespace pelorin {
namespace {

// More than this many bytes of an answer tell nothing more.
constexpr std::size_t shownAnswerBytes = 8;
// More holders than these are one "..." on the line.
constexpr std::size_t shownHolders = 3;

std::string hexBytes(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::size_t index = 0; index < bytes.size() && index < shownAnswerBytes; ++index)
        text += (text.empty() ? "" : " ") + hexDigits(bytes[index], 2);
    return text + (bytes.size() > shownAnswerBytes ? " ..." : "");
}

// In the words of the firmware's statuses (links/arduino/firmware_protocol.h).
std::string statusText(std::uint8_t status) {
    switch (status) {
        case firmware::statusBadCheck:
            return "Pr\x81"
                   "fsumme falsch";
        case firmware::statusBadLength: return "L\x84nge ung\x81ltig";
        case firmware::statusUnknownCommand: return "unbekannter Befehl";
        case firmware::statusBadArguments: return "ung\x81ltige Angaben";
        case firmware::statusNotProgramming: return "nicht im Programmiermodus";
        case firmware::statusIncomplete: return "unvollst\x84ndig";
        case firmware::statusOverrun:
            return "Puffer \x81"
                   "bergelaufen";
        default: return "unbekannter Fehler";
    }
}

std::vector<std::string> missingDevice(const std::string& shown,
                                       const std::vector<std::string>& found) {
    std::vector<std::string> lines{"Die serielle Schnittstelle " + shown + " gibt es nicht."};
    if (found.empty()) {
        lines.push_back("Es ist keine da (/dev/ttyACM*, /dev/ttyUSB*): ist der Arduino");
        lines.push_back(
            "angesteckt? Abhilfe: ihn per USB anschlie\xE1"
            "en.");
        return lines;
    }
    std::string list;
    for (const std::string& device : found) list += (list.empty() ? "" : ", ") + shownText(device);
    lines.push_back("Vorhanden: " + list);
    lines.push_back("Abhilfe: mit PELORIN_TTY eine davon w\x84hlen.");
    return lines;
}

std::vector<std::string> causeAndRemedy(const std::string& device, const SerialFailure& failure,
                                        const std::vector<std::string>& found) {
    const std::string shown = shownText(device);
    switch (failure.errorNumber) {
        case ENOENT:
        case ENODEV:
        case ENXIO: return missingDevice(shown, found);
        case EACCES:
        case EPERM:
            return {"Keine Berechtigung f\x81r " + shown + ".",
                    "Abhilfe: sich in die Gruppe dialout aufnehmen und neu anmelden:",
                    "  sudo usermod -aG dialout $USER"};
        case EBUSY:
            return {shown + " ist belegt: ein anderes Programm h\x84lt die Schnittstelle",
                    "(ein serieller Monitor, ein zweiter Lauf, der ModemManager).",
                    "Abhilfe: es beenden (fuser -v " + shown + " nennt es); den ModemManager",
                    "mit  sudo systemctl stop ModemManager  anhalten."};
        case ENOTTY:
            return {shown + " ist keine serielle Schnittstelle.",
                    "Abhilfe: mit PELORIN_TTY die des Arduino w\x84hlen, z.B. /dev/ttyACM0."};
        default:
            return {shown +
                        " l\x84\xE1t sich nicht \x94"
                        "ffnen (Fehler " +
                        std::to_string(failure.errorNumber) + ").",
                    "Abhilfe: den Arduino neu anstecken oder mit PELORIN_TTY eine andere",
                    "Schnittstelle w\x84hlen."};
    }
}

}  // namespace

std::vector<std::string> serialDevicesIn(const std::filesystem::path& deviceDirectory) {
    std::vector<std::string> devices;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(deviceDirectory, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("ttyACM") || name.starts_with("ttyUSB"))
            devices.push_back(entry.path().string());
    }
    std::sort(devices.begin(), devices.end());
    return devices;
}

Refusal serialOpenRefusal(const std::string& device, const SerialFailure& failure,
                          const std::vector<std::string>& devicesFound) {
    return portRefusal(causeAndRemedy(device, failure, devicesFound));
}

Refusal heldOpenRefusal(const std::string& device, const std::vector<DeviceHolder>& holders) {
    std::string named;
    std::string numbers;
    for (std::size_t index = 0; index < holders.size() && index < shownHolders; ++index) {
        const std::string number = std::to_string(holders[index].processId);
        named += (named.empty() ? "PID " : ", PID ") + number + " (" +
                 shownText(holders[index].command) + ")";
        numbers += " " + number;
    }
    if (holders.size() > shownHolders) named += ", ...";
    return portRefusal({
        shownText(device) + " ist von " + named +
            " ge\x94"
            "ffnet.",
        "Es liest mit, was der Arduino antwortet (ein serieller Monitor, ein",
        "zweiter Lauf, der ModemManager).",
        "Abhilfe: es beenden (kill" + numbers + "); den ModemManager mit",
        "  sudo systemctl stop ModemManager  anhalten.",
    });
}

Refusal noSyncRefusal(const std::string& device, std::uint32_t baudRate) {
    return portRefusal({
        "Der Arduino an " + shownText(device) + " antwortet nicht (" + std::to_string(baudRate) +
            " Baud).",
        "Abhilfe: den Sketch ArduinoISP laden (Beispiele, 11.ArduinoISP);",
        "mit PELORIN_BAUD die Baudrate des Sketches w\x84hlen (er hat 19200);",
        "gegen den Reset beim \x99"
        "ffnen 10 \xE6"
        "F zwischen RESET und GND des Arduino.",
    });
}

Refusal foreignAnswerRefusal(const std::string& device, std::span<const std::uint8_t> answer) {
    return portRefusal({
        "An " + shownText(device) + " antwortet kein ArduinoISP: " + hexBytes(answer) + ".",
        "Abhilfe: den Sketch ArduinoISP auf den Arduino laden (Beispiele,",
        "11.ArduinoISP) oder mit PELORIN_TTY die Schnittstelle des Arduino w\x84hlen.",
    });
}

Refusal lineLostRefusal(const std::string& device) {
    return Refusal({"Die Verbindung zum Arduino an " + shownText(device) + " ist abgerissen."});
}

Refusal silentSketchRefusal(const std::string& device) {
    return Refusal({"Der Arduino an " + shownText(device) + " antwortet nicht mehr."});
}

Refusal outOfStepRefusal(std::span<const std::uint8_t> answer) {
    return Refusal(
        {"Der Arduino antwortet au\xE1"
         "er der Reihe: " +
         hexBytes(answer) + "."});
}

Refusal garbledAnswerRefusal(std::span<const std::uint8_t> answer) {
    return Refusal(
        {"Die Antwort des Arduino ist verst\x81mmelt (Pr\x81"
         "fsumme): " +
         hexBytes(answer) + "."});
}

Refusal refusedRequestRefusal(std::uint8_t status) {
    return Refusal(
        {"Der Arduino weist eine Anfrage zur\x81"
         "ck: " +
         statusText(status) + " (" + std::to_string(status) + ")."});
}

Refusal firmwareProtocolRefusal(const std::string& device, std::uint8_t protocol) {
    return portRefusal({
        "Die pelorin-Firmware an " + shownText(device) + " spricht Protokoll " +
            std::to_string(protocol) + ", dieses pelorin " +
            std::to_string(firmware::protocolVersion) + ".",
        "Abhilfe: die Firmware dieses pelorin auf den Arduino laden",
        "(doc/arduino-firmware.md).",
    });
}

std::unique_ptr<SerialPort> openArduinoSerial(const std::string& device, std::uint32_t baudRate) {
    std::unique_ptr<SerialPort> serial;
    try {
        serial = std::make_unique<SerialPort>(device, baudRate);
    } catch (const SerialFailure& failure) {
        const std::vector<DeviceHolder> holders = otherHoldersOf(device);
        if (failure.errorNumber == EBUSY && !holders.empty())
            throw heldOpenRefusal(device, holders);
        throw serialOpenRefusal(device, failure, serialDevicesIn("/dev"));
    }
    if (const std::vector<DeviceHolder> holders = otherHoldersOf(device); !holders.empty())
        throw heldOpenRefusal(device, holders);
    return serial;
}

}  // namespace pelorin
