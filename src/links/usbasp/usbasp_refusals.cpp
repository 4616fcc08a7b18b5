#include "links/usbasp/usbasp_refusals.h"

#include <cstdio>

#include "platform/port_refusal.h"
#include "util/hex_text.h"

namespace pelorin {
namespace {

// More devices than fit tell nothing more.
constexpr std::size_t listedDevices = 6;
constexpr const char* firmwareRemedy =
    "Abhilfe: die Firmware dioannidis/usbasp 1.11 aufspielen (doc/usbasp.md).";

std::string threeDigits(int number) {
    char text[8];
    std::snprintf(text, sizeof text, "%03d", number % 1000);
    return text;
}

// "16c0:05dc", as lsusb writes it.
std::string idText(const UsbDeviceEntry& entry) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", entry.vendorId, entry.productId);
    return text;
}

std::string nodeText(const UsbDeviceEntry& entry) {
    return "/dev/bus/usb/" + threeDigits(entry.bus) + "/" + threeDigits(entry.address);
}

std::string listingText(const UsbaspListing& listing) {
    const std::string serial = listing.serialNumber.empty()
                                   ? "ohne Seriennummer"
                                   : "Seriennummer " + shownText(listing.serialNumber);
    return "  " + usbPlaceText(listing.entry) + ", " + serial;
}

void appendListings(std::vector<std::string>& lines, const std::vector<UsbaspListing>& found) {
    for (std::size_t index = 0; index < found.size() && index < listedDevices; ++index)
        lines.push_back(listingText(found[index]));
    if (found.size() > listedDevices) lines.push_back("  ...");
}

void appendSelectionRemedy(std::vector<std::string>& lines) {
    lines.push_back(
        "Abhilfe: mit PELORIN_USB einen w\x84hlen, nach Seriennummer (PELORIN_USB=0000)");
    lines.push_back("oder nach Bus und Ger\x84t, wie lsusb sie zeigt (PELORIN_USB=001:004).");
}

}  // namespace

std::string usbPlaceText(const UsbDeviceEntry& entry) {
    return "Bus " + threeDigits(entry.bus) + " Ger\x84t " + threeDigits(entry.address);
}

std::string releaseText(std::uint16_t release) {
    return hexText(release >> 8) + "." + hexDigits(release & 0xFF, 2);
}

Refusal noUsbaspRefusal(const std::vector<UsbDeviceEntry>& devices) {
    std::vector<std::string> lines{"Kein USBasp gefunden (USB 16c0:05dc, www.fischl.de USBasp)."};
    if (devices.empty()) lines.push_back("Es ist gar kein USB-Ger\x84t zu sehen.");
    std::string list;
    for (std::size_t index = 0; index < devices.size() && index < listedDevices; ++index) {
        const std::string item = threeDigits(devices[index].bus) + ":" +
                                 threeDigits(devices[index].address) + " " + idText(devices[index]);
        if (index % 3 == 0) {
            if (!list.empty()) lines.push_back(list);
            list = (index == 0 ? "Vorhanden: " : "           ") + item;
        } else {
            list += ", " + item;
        }
    }
    if (!list.empty()) lines.push_back(list + (devices.size() > listedDevices ? ", ..." : ""));
    lines.push_back("Abhilfe: den USBasp anstecken; lsusb zeigt ihn als 16c0:05dc.");
    return portRefusal(std::move(lines));
}

Refusal unknownSelectionRefusal(const std::string& selection,
                                const std::vector<UsbaspListing>& found) {
    std::vector<std::string> lines{"PELORIN_USB=" + shownText(selection) +
                                   ": kein USBasp mit dieser Seriennummer oder an dieser Stelle."};
    if (found.empty()) {
        lines.push_back("Es ist kein USBasp angesteckt.");
    } else {
        lines.push_back("Gefunden:");
        appendListings(lines, found);
    }
    appendSelectionRemedy(lines);
    return portRefusal(std::move(lines));
}

Refusal severalUsbaspsRefusal(const std::vector<UsbaspListing>& found) {
    std::vector<std::string> lines{std::to_string(found.size()) + " USBasp gefunden:"};
    appendListings(lines, found);
    appendSelectionRemedy(lines);
    return portRefusal(std::move(lines));
}

Refusal usbPermissionRefusal(const UsbDeviceEntry& entry) {
    return portRefusal({
        "Keine Berechtigung f\x81r den USBasp " + nodeText(entry) + ".",
        "Abhilfe: eine udev-Regel, z.B. /etc/udev/rules.d/99-usbasp.rules:",
        "  SUBSYSTEM==\"usb\", ATTR{idVendor}==\"16c0\", ATTR{idProduct}==\"05dc\",",
        "  MODE=\"0660\", GROUP=\"plugdev\", TAG+=\"uaccess\"",
        "dann  sudo udevadm control --reload  und den USBasp neu anstecken; sich in",
        "die Gruppe plugdev aufnehmen (sudo usermod -aG plugdev $USER), neu anmelden.",
    });
}

Refusal usbBusyRefusal(const UsbDeviceEntry& entry) {
    return portRefusal({
        "Der USBasp (" + usbPlaceText(entry) + ") ist belegt: ein anderes Programm",
        "h\x84lt ihn (avrdude, ein zweiter Lauf).",
        "Abhilfe: es beenden; fuser -v " + nodeText(entry) + " nennt es.",
    });
}

Refusal silentUsbaspRefusal(const UsbDeviceEntry& entry) {
    return portRefusal({
        "Der USBasp (" + usbPlaceText(entry) + ") antwortet nicht.",
        "Abhilfe: ihn abziehen und wieder anstecken.",
    });
}

Refusal oldFirmwareRefusal(const UsbDeviceEntry& entry) {
    return portRefusal({
        "Der USBasp (" + usbPlaceText(entry) + ", " + idText(entry) + ", Version " +
            releaseText(entry.release) + ")",
        "hat eine Firmware, die RST nur pulst: ein AT89S51/52 braucht RST hoch",
        "und kommt so nie in den Programmiermodus.",
        firmwareRemedy,
    });
}

Refusal partSilentRefusal() {
    return portRefusal({
        "Der Baustein antwortet dem USBasp nicht (bis hinab zu 500 Hz versucht).",
        "Abhilfe: Verdrahtung (Wannenstecker: MOSI 1, RST 5, SCK 7, MISO 9, GND),",
        "Versorgung und Quarz der Zielplatine pr\x81"
        "fen.",
    });
}

Refusal usbOpenRefusal(const UsbDeviceEntry& entry, const UsbFailure& failure) {
    return portRefusal({
        "Der USBasp (" + usbPlaceText(entry) +
            ") l\x84\xE1t sich nicht \x94"
            "ffnen: " +
            shownText(failure.detail) + ".",
        "Abhilfe: ihn abziehen und wieder anstecken.",
    });
}

Refusal usbRunRefusal(const UsbFailure& failure) {
    switch (failure.fault) {
        case UsbFault::gone: return Refusal({"Die Verbindung zum USBasp ist abgerissen."});
        case UsbFault::timedOut: return Refusal({"Der USBasp antwortet nicht mehr."});
        default:
            return Refusal({"Der USBasp meldet einen Fehler: " + shownText(failure.detail) + "."});
    }
}

Refusal strangeAnswerRefusal(const std::string& request) {
    return Refusal({"Der USBasp antwortet unerwartet auf " + request + "."});
}

}  // namespace pelorin
