/*
 * Turns the settings of every run and the simulated board's own variables into the settings of a
 * simulated device, and builds a bit-banged programmer on it. The general settings give the
 * starting values, which the readers in the table then change in row order. A reader returns false
 * for a text it does not understand, and readVariables makes a Refusal of that with the words of
 * the row.
 */
#include <limits>
#include <string_view>

#include "links/sim/sim_board.h"
#include "links/sim/simulated_device.h"
#include "linux/backends.h"
#include "util/whole_number.h"

namespace pelorin {
namespace {

constexpr std::uint64_t largestNumber = std::numeric_limits<std::uint32_t>::max();
// Spells out largestNumber for the refusal, so the two must change together.
constexpr const char* possibleNumbers = "ganze Zahlen von 0 bis 4294967295";

// A decimal number of units up to largestNumber, kept in nanoseconds.
bool readNanoseconds(std::optional<std::uint64_t>& setting, const std::string& text,
                     std::uint64_t unitNs) {
    const std::optional<std::uint64_t> number = wholeNumber<std::uint64_t>(text);
    if (!number || *number > largestNumber) return false;
    // The limit above keeps this product from overflowing: 4294967295 times 1000 is about 4.3e12,
    // far inside 64 bits.
    setting = *number * unitNs;
    return true;
}

bool readWriteTime(SimulatedDeviceSettings& settings, const std::string& text) {
    // The text counts microseconds: "500" is kept as 500000 ns.
    return readNanoseconds(settings.device.writeTimeNs, text, 1000);
}

bool readSckMinimum(SimulatedDeviceSettings& settings, const std::string& text) {
    return readNanoseconds(settings.device.sckMinimumNs, text, 1);
}

// "stuck=ADDR" with a hexadecimal address inside the 8 KB.
std::optional<std::uint16_t> stuckAddress(std::string_view text) {
    constexpr std::string_view prefix = "stuck=";
    if (!text.starts_with(prefix)) return std::nullopt;
    const std::optional<std::uint64_t> address =
        wholeNumber<std::uint64_t>(text.substr(prefix.size()), 16);
    // Checked before the cast, which would otherwise cut hexadecimal 10000 down to address 0.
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

bool readFault(SimulatedDeviceSettings& settings, const std::string& text) {
    struct NamedFault {
        const char* name;
        DeviceFault fault;
    };
    constexpr NamedFault namedFaults[] = {
        {"absent", DeviceFault::absent},
        {"locked", DeviceFault::locked},
        {"slow", DeviceFault::slow},
    };
    DeviceSettings& device = settings.device;
    // Only a whole text matches here: "locked" sets the fault and leaves lockMode as it was, while
    // "locked=3" falls through to the parser below.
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

bool readSimulatedPart(SimulatedDeviceSettings& settings, const std::string& text) {
    const std::optional<SimulatedPart> part = simulatedPartNamed(text);
    if (!part) return false;
    settings.device.part = *part;
    return true;
}

// The simulated part, known by now, takes only a crystal of its range.
bool readSimulatedCrystal(SimulatedDeviceSettings& settings, const std::string& text) {
    DeviceSettings& device = settings.device;
    device.crystalHz = crystalHertz(text);
    // The first test keeps an unreadable number from being dereferenced. A crystal out of range is
    // already stored by now, but readVariables then throws and its copy is dropped.
    return device.crystalHz && crystalFits(device.part, *device.crystalHz);
}

bool readMemoryFile(SimulatedDeviceSettings& settings, const std::string& text) {
    settings.memoryFile = text;
    return true;
}

// PELORIN_SIM_DEVICE has to stay ahead of PELORIN_SIM_CRYSTAL: in the other order the crystal
// would be judged against the starting part.
constexpr SettingReader<SimulatedDeviceSettings> simulatedBoardReaders[] = {
    {"PELORIN_SIM_DEVICE", readSimulatedPart, "unbekannt", "at89s8252, at89s52, at89s51"},
    {"PELORIN_SIM_WRITE_US", readWriteTime, "ung\x81ltig", possibleNumbers},
    {"PELORIN_SIM_SCK_MIN_NS", readSckMinimum, "ung\x81ltig", possibleNumbers},
    {"PELORIN_SIM_FAULT", readFault, "unbekannt",
     "absent, locked, locked=MODE (2 bis 4), slow, stuck=ADDR (hexadezimal, 0 bis 1FFF)"},
    {"PELORIN_SIM_FLASH", readMemoryFile, "", ""},
    {"PELORIN_SIM_CRYSTAL", readSimulatedCrystal, "ung\x81ltig",
     "der Quarz des simulierten Bausteins in MHz, mit Dezimalpunkt und ohne Einheit: 3 bis 33 "
     "beim AT89S52 und AT89S51, bis 24 beim AT89S8252"},
};

}  // namespace

SimulatedDeviceSettings simulatedBoardSettings(const Settings& settings,
                                               const EnvironmentLookup& lookup) {
    SimulatedDeviceSettings board;
    // A name the simulator does not know is no error here: the board keeps its default part, which
    // PELORIN_SIM_DEVICE can still replace.
    if (const std::optional<SimulatedPart> part = simulatedPartNamed(settings.devicePart))
        board.device.part = *part;
    // The simulated device follows PELORIN_CRYSTAL unless PELORIN_SIM_CRYSTAL overrides it.
    board.device.crystalHz = settings.crystalHz;
    return readVariables<SimulatedDeviceSettings>(simulatedBoardReaders, lookup, board);
}

std::vector<std::string> simulatedBoardVariables() {
    return variableNames<SimulatedDeviceSettings>(simulatedBoardReaders);
}

Programmer makeSimulatedBoard(const BackendSetup& setup) {
    // The variables are read while the arguments are evaluated, so a refused one raises its
    // Refusal before the board is constructed.
    return bitBanged(std::make_unique<SimBoard>(simulatedDeviceMaker(
                         simulatedBoardSettings(setup.settings, setup.lookup))),
                     setup);
}

}  // namespace pelorin
