#include "linux/settings.h"

#include <cstdint>
#include <limits>
#include <string_view>

#include "errors/refusal.h"
#include "links/usbasp/usbasp_finding.h"
#include "os/serial_port.h"
#include "platform/port_refusal.h"
#include "util/decimal_number.h"
#include "util/whole_number.h"

namespace pelorin {
namespace {

// One variable: how its text changes the settings (false when the text is not understood) and
// what the refusal says of a text that is not understood and of the texts it takes. A variable
// that is not set, or set to the empty text, leaves the defaults.
struct SettingReader {
    const char* name;
    bool (*read)(Settings& settings, const std::string& text);
    const char* refusedAs;
    const char* possible;
};

constexpr std::uint64_t largestNumber = std::numeric_limits<std::uint32_t>::max();
constexpr const char* possibleNumbers = "ganze Zahlen von 0 bis 4294967295";

// A decimal number of units up to largestNumber, kept in nanoseconds.
bool readNanoseconds(std::optional<std::uint64_t>& setting, const std::string& text,
                     std::uint64_t unitNs) {
    const std::optional<std::uint64_t> number = wholeNumber<std::uint64_t>(text);
    if (!number || *number > largestNumber) return false;
    setting = *number * unitNs;
    return true;
}

bool readWriteTime(Settings& settings, const std::string& text) {
    return readNanoseconds(settings.simulatedDevice.device.writeTimeNs, text, 1000);
}

bool readSckMinimum(Settings& settings, const std::string& text) {
    return readNanoseconds(settings.simulatedDevice.device.sckMinimumNs, text, 1);
}

// "stuck=ADDR" with a hexadecimal address inside the 8 KB.
std::optional<std::uint16_t> stuckAddress(std::string_view text) {
    constexpr std::string_view prefix = "stuck=";
    if (!text.starts_with(prefix)) return std::nullopt;
    const std::optional<std::uint64_t> address =
        wholeNumber<std::uint64_t>(text.substr(prefix.size()), 16);
    if (!address || *address >= flashSize) return std::nullopt;
    return static_cast<std::uint16_t>(*address);
}

// "locked=MODE" with the lock mode 2, 3 or 4.
std::optional<int> lockMode(std::string_view text) {
    constexpr std::string_view prefix = "locked=";
    if (!text.starts_with(prefix)) return std::nullopt;
    const std::optional<std::uint64_t> mode =
        wholeNumber<std::uint64_t>(text.substr(prefix.size()));
    if (!mode || *mode < 2 || *mode > 4) return std::nullopt;
    return static_cast<int>(*mode);
}

bool readFault(Settings& settings, const std::string& text) {
    struct NamedFault {
        const char* name;
        DeviceFault fault;
    };
    constexpr NamedFault namedFaults[] = {
        {"absent", DeviceFault::absent},
        {"locked", DeviceFault::locked},
        {"slow", DeviceFault::slow},
    };
    DeviceSettings& device = settings.simulatedDevice.device;
    for (const NamedFault& named : namedFaults) {
        if (text != named.name) continue;
        device.fault = named.fault;
        return true;
    }
    if (const std::optional<int> mode = lockMode(text)) {
        device.fault = DeviceFault::locked;
        device.lockMode = *mode;
        return true;
    }
    const std::optional<std::uint16_t> address = stuckAddress(text);
    if (!address) return false;
    device.fault = DeviceFault::stuck;
    device.stuckAddress = *address;
    return true;
}

bool readPortBackend(Settings& settings, const std::string& text) {
    settings.portBackend = text;  // an unknown name is refused when the port is first used
    return true;
}

bool readTraceFile(Settings& settings, const std::string& text) {
    settings.traceFile = text;
    return true;
}

bool readTerminalCommand(Settings& settings, const std::string& text) {
    settings.terminalCommand = text;
    return true;
}

// The part is checked against the parts table when the run starts; the simulated board holds
// the same part unless PELORIN_SIM_DEVICE, read after it, names another.
bool readDevicePart(Settings& settings, const std::string& text) {
    settings.devicePart = text;
    if (const std::optional<SimulatedPart> part = simulatedPartNamed(text))
        settings.simulatedDevice.device.part = *part;
    return true;
}

bool readSimulatedPart(Settings& settings, const std::string& text) {
    const std::optional<SimulatedPart> part = simulatedPartNamed(text);
    if (!part) return false;
    settings.simulatedDevice.device.part = *part;
    return true;
}

// A crystal in MHz with a decimal point and no unit, kept in Hz; 0 and a text that is not such a
// number are not understood. Whether the part takes it is checked where the part is known.
std::optional<std::uint32_t> crystalHertz(const std::string& text) {
    constexpr int hertzPlaces = 6;
    const std::optional<std::uint64_t> hertz = scaledDecimal(text, hertzPlaces);
    if (!hertz || *hertz == 0 || *hertz > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(*hertz);
}

// The simulated board's part runs on the programmer's crystal unless PELORIN_SIM_CRYSTAL, read
// after it, names another.
bool readCrystal(Settings& settings, const std::string& text) {
    settings.crystalHz = crystalHertz(text);
    settings.simulatedDevice.device.crystalHz = settings.crystalHz;
    return settings.crystalHz.has_value();
}

// The simulated part, known by now, takes only a crystal of its range.
bool readSimulatedCrystal(Settings& settings, const std::string& text) {
    DeviceSettings& device = settings.simulatedDevice.device;
    device.crystalHz = crystalHertz(text);
    return device.crystalHz && crystalFits(device.part, *device.crystalHz);
}

bool readMemoryFile(Settings& settings, const std::string& text) {
    settings.simulatedDevice.memoryFile = text;
    return true;
}

// Refuses a malformed text itself, saying what is wrong with it.
bool readGpioSelection(Settings& settings, const std::string& text) {
    settings.gpio = parseGpioSelection(text);
    return true;
}

bool readSerialDevice(Settings& settings, const std::string& text) {
    settings.serialDevice = text;
    return true;
}

// Only a rate that termios can set: another would fail as the port opens, after the screen.
bool readBaudRate(Settings& settings, const std::string& text) {
    const std::optional<std::uint64_t> rate = wholeNumber<std::uint64_t>(text);
    if (!rate || *rate > largestNumber || !isStandardBaudRate(static_cast<std::uint32_t>(*rate)))
        return false;
    settings.baudRate = static_cast<std::uint32_t>(*rate);
    return true;
}

// A serial number, or the place as lsusb shows it: a colon makes the text a place.
bool readUsbSelection(Settings& settings, const std::string& text) {
    if (text.find(':') != std::string::npos && !usbPlaceNamed(text)) return false;
    settings.usbSelection = text;
    return true;
}

// The readers that take every text leave the refusal's words empty.
constexpr SettingReader settingReaders[] = {
    {"PELORIN_PORT", readPortBackend, "", ""},
    {"PELORIN_TRACE", readTraceFile, "", ""},
    {"PELORIN_TERMINAL", readTerminalCommand, "", ""},
    {"PELORIN_DEVICE", readDevicePart, "", ""},
    {"PELORIN_SIM_DEVICE", readSimulatedPart, "unbekannt", "at89s8252, at89s52, at89s51"},
    {"PELORIN_SIM_WRITE_US", readWriteTime, "ung\x81ltig", possibleNumbers},
    {"PELORIN_SIM_SCK_MIN_NS", readSckMinimum, "ung\x81ltig", possibleNumbers},
    {"PELORIN_SIM_FAULT", readFault, "unbekannt",
     "absent, locked, locked=MODE (2 bis 4), slow, stuck=ADDR (hexadezimal, 0 bis 1FFF)"},
    {"PELORIN_SIM_FLASH", readMemoryFile, "", ""},
    {"PELORIN_CRYSTAL", readCrystal, "ung\x81ltig",
     "der Quarz des Zielsystems in MHz, mit Dezimalpunkt und ohne Einheit: 11.0592, 12, 24"},
    {"PELORIN_SIM_CRYSTAL", readSimulatedCrystal, "ung\x81ltig",
     "der Quarz des simulierten Bausteins in MHz, mit Dezimalpunkt und ohne Einheit: 3 bis 33 "
     "beim AT89S52 und AT89S51, bis 24 beim AT89S8252"},
    {"PELORIN_GPIO", readGpioSelection, "", ""},
    {"PELORIN_TTY", readSerialDevice, "", ""},
    {"PELORIN_BAUD", readBaudRate, "ung\x81ltig",
     "Standard-Baudraten wie 9600, 19200, 57600, 115200 (50 bis 4000000)"},
    {"PELORIN_USB", readUsbSelection, "ung\x81ltig",
     "die Seriennummer des USBasp (0000) oder Bus und Ger\x84t wie lsusb: 001:004"},
};

}  // namespace

Settings readSettings(const EnvironmentLookup& lookup) {
    Settings settings;
    for (const SettingReader& reader : settingReaders) {
        const std::optional<std::string> text = lookup(reader.name);
        if (!text || text->empty() || reader.read(settings, *text)) continue;
        throw Refusal(
            {std::string(reader.name) + "=" + shownText(*text) + " ist " + reader.refusedAs + ".",
             "M\x94gliche Werte: " + std::string(reader.possible) + "."});
    }
    return settings;
}

}  // namespace pelorin
