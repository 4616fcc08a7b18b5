#include "links/gpio/gpio_refusals.h"

#include <cerrno>
#include <string_view>

#include "platform/port_refusal.h"

namespace pelorin {
namespace {

// More chips than this are left out of the list; a board has a handful.
constexpr std::size_t listedChips = 8;

std::string quoted(const std::string& text) {
    return "\"" + shownText(text) + "\"";
}

std::string role(GpioRole gpioRole) {
    return gpioRoleNames[gpioRole];
}

// "Leitung 10 (GPIO10)", or without the name where the kernel reports none.
std::string lineText(const GpioLineShown& line) {
    return "Leitung " + std::to_string(line.offset) +
           (line.name.empty() ? "" : " (" + shownText(line.name) + ")");
}

std::string chipListing(const GpioChipListing& chip) {
    const std::string name = "  " + shownText(chip.name);
    if (!chip.lineCount) return name + "  (nicht lesbar)";
    return name + "  " + (chip.label.empty() ? "" : shownText(chip.label) + ", ") +
           std::to_string(*chip.lineCount) + " Leitungen";
}

// The kernel drivers that take header pins for a function of their own, by the start of the
// consumer name they give, with how to free the pins on a Raspberry Pi.
struct DriverRemedy {
    std::string_view consumerPrefix;
    const char* remedy;
};
constexpr DriverRemedy driverRemedies[] = {
    {"spi", "Abhilfe: SPI abschalten (in config.txt dtparam=spi=off, neu starten)"},
    {"i2c", "Abhilfe: I2C abschalten (in config.txt dtparam=i2c_arm=off, neu starten)"},
};

std::vector<std::string> inUseRemedy(const std::string& consumer) {
    for (const DriverRemedy& driver : driverRemedies)
        if (std::string_view(consumer).starts_with(driver.consumerPrefix))
            return {driver.remedy, "oder mit PELORIN_GPIO andere Leitungen w\x84hlen."};
    return {"Abhilfe: das Programm oder den Treiber beenden, der sie h\x84lt (gpioinfo",
            "zeigt alle Nutzer), oder mit PELORIN_GPIO andere Leitungen w\x84hlen."};
}

// The screen shows a refusal from column 6: a longer line is broken at its last blank that
// fits, so that names the kernel reports at their full 31 characters stay readable.
constexpr std::size_t widestLine = 74;

void wrapInto(std::vector<std::string>& lines, std::string line) {
    while (line.size() > widestLine) {
        std::size_t blank = line.rfind(' ', widestLine);
        if (blank == std::string::npos || blank == 0) blank = widestLine;
        lines.push_back(line.substr(0, blank));
        line.erase(0, line[blank] == ' ' ? blank + 1 : blank);
    }
    lines.push_back(std::move(line));
}

}  // namespace

std::vector<std::string> missingChipCause(const std::string& chip,
                                          const std::vector<GpioChipListing>& chips) {
    std::vector<std::string> cause{"Einen GPIO-Chip " + quoted(chip) + " gibt es nicht."};
    if (chips.empty()) {
        cause.push_back("Dieses System hat gar keinen (/dev/gpiochip* fehlt).");
        cause.push_back("Abhilfe: auf einem Rechner mit GPIO-Leiste starten, z.B. Raspberry Pi.");
        return cause;
    }
    cause.push_back("Vorhanden sind:");
    for (std::size_t index = 0; index < chips.size() && index < listedChips; ++index)
        cause.push_back(chipListing(chips[index]));
    if (chips.size() > listedChips) cause.push_back("  ...");
    cause.push_back("Abhilfe: PELORIN_GPIO=CHIP:... mit einem davon (Nummer, Name oder Label).");
    return cause;
}

std::vector<std::string> chipAccessCause(const std::string& path, int errorNumber,
                                         const std::string& group) {
    if (errorNumber != EACCES && errorNumber != EPERM)
        return {"Der Zugriff auf " + path + " scheitert (errno " + std::to_string(errorNumber) +
                ")."};
    const std::string shownGroup = group.empty() ? "?" : shownText(group);
    // The group on a line of its own: its name may be as long as the rest of the line.
    std::vector<std::string> cause{"Keine Berechtigung f\x81r " + path + ".",
                                   "Die Datei geh\x94rt der Gruppe " + shownGroup + "."};
    if (!group.empty() && group != "root") {
        cause.push_back("Abhilfe: Mitglied der Gruppe werden, dann neu anmelden:");
        cause.push_back("sudo usermod -aG " + shownGroup + " BENUTZER");
        return cause;
    }
    cause.push_back("Abhilfe: die Chips per udev-Regel der Gruppe gpio geben, in der Datei");
    cause.push_back("/etc/udev/rules.d/60-gpiochip.rules die Zeile");
    cause.push_back("SUBSYSTEM==\"gpio\", KERNEL==\"gpiochip*\", GROUP=\"gpio\", MODE=\"0660\"");
    cause.push_back("dann: sudo groupadd -f gpio; sudo usermod -aG gpio BENUTZER;");
    cause.push_back("sudo udevadm trigger; neu anmelden.");
    return cause;
}

std::vector<std::string> lineInUseCause(const GpioLineShown& line, const std::string& consumer) {
    std::vector<std::string> cause{
        lineText(line) + " f\x81r " + role(line.role) + " auf " + shownText(line.chipName) +
        (consumer.empty() ? " ist belegt (ohne Namen des Nutzers)."
                          : " ist belegt von " + quoted(consumer) + ".")};
    for (std::string& remedy : inUseRemedy(consumer)) cause.push_back(std::move(remedy));
    return cause;
}

std::vector<std::string> missingLineCause(const std::string& chipName, GpioRole gpioRole,
                                          const GpioLineChoice& choice, std::uint32_t lineCount) {
    const std::string chip = shownText(chipName);
    const std::string range =
        lineCount == 0 ? "keine Leitungen" : "Leitungen 0 bis " + std::to_string(lineCount - 1);
    std::string first = choice.offset ? "Leitung " + std::to_string(*choice.offset) + " f\x81r " +
                                            role(gpioRole) + " gibt es auf " + chip + " nicht (" +
                                            range + ")."
                                      : "Eine Leitung " + quoted(choice.name) + " f\x81r " +
                                            role(gpioRole) + " gibt es auf " + chip + " nicht.";
    return {first, "Abhilfe: in PELORIN_GPIO eine vorhandene Leitung angeben; alle zeigt",
            "gpioinfo " + chip + " (Paket gpiod)."};
}

std::vector<std::string> sharedLineCause(const GpioLineShown& line, GpioRole otherRole) {
    return {role(otherRole) + " und " + role(line.role) + " sind dieselbe " + lineText(line) +
                " auf " + shownText(line.chipName) + ".",
            "Abhilfe: in PELORIN_GPIO jeder Rolle eine eigene Leitung geben."};
}

// The chip information is the oldest call of the GPIO character device: a file that does not
// answer it is no GPIO chip at all.
std::vector<std::string> chipInfoCause(const std::string& path, int errorNumber) {
    return {path + " ist kein GPIO-Chip (errno " + std::to_string(errorNumber) + ").",
            "Abhilfe: in PELORIN_GPIO einen der Chips angeben (ls /dev/gpiochip*)."};
}

std::vector<std::string> requestCause(const std::string& path, int errorNumber) {
    // An ioctl the kernel does not know is EINVAL on a GPIO chip (ENOTTY elsewhere).
    if (errorNumber == EINVAL || errorNumber == ENOTTY)
        return {"Der Kernel nimmt die Anforderung der Leitungen nicht an (errno " +
                    std::to_string(errorNumber) + "):",
                "er kennt die GPIO-Schnittstelle v2 erst ab Linux 5.10."};
    return {"Die Leitungen von " + path + " lassen sich nicht anfordern (errno " +
            std::to_string(errorNumber) + ")."};
}

Refusal gpioRefusal(const std::string& path, std::vector<std::string> cause) {
    std::vector<std::string> lines;
    wrapInto(lines, "Der GPIO-Port " + path + " ist nicht nutzbar.");
    for (const std::string& line : cause) wrapInto(lines, line);
    return portRefusal(std::move(lines));
}

}  // namespace pelorin
