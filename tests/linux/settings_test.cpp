#include "linux/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "errors/refusal.h"
#include "fakes/environment.h"
#include "fakes/file_bytes.h"
#include "linux/backends.h"

namespace pelorin {
namespace {

using testing::lookupIn;
using testing::Variables;

Settings settingsFrom(const Variables& variables) {
    return readSettings(lookupIn(variables));
}

SimulatedDeviceSettings boardFrom(const Variables& variables) {
    const EnvironmentLookup lookup = lookupIn(variables);
    return simulatedBoardSettings(readSettings(lookup), lookup);
}

// Every run's settings and every backend's own, as each backend would read them.
void readEverything(const EnvironmentLookup& lookup) {
    const Settings settings = readSettings(lookup);
    simulatedBoardSettings(settings, lookup);
    gpioSettings(lookup);
    arduinoSettings(lookup);
}

TEST(Settings, NothingSetGivesTheDefaults) {
    const Settings settings = settingsFrom({});
    EXPECT_EQ(settings.portBackend, "");
    EXPECT_EQ(settings.traceFile, "");
    EXPECT_EQ(settings.terminalCommand, std::nullopt);
    EXPECT_EQ(settings.devicePart, "");
    const SimulatedDeviceSettings board = boardFrom({});
    EXPECT_EQ(board.memoryFile, "");
    EXPECT_EQ(board.device.part, SimulatedPart::at89s8252);
    // The part's own datasheet values.
    EXPECT_EQ(board.device.writeTimeNs, std::nullopt);
    EXPECT_EQ(board.device.sckMinimumNs, std::nullopt);
    EXPECT_EQ(board.device.fault, DeviceFault::none);
    // The Uno's own USB serial chip, at the sketch's rate.
    const ArduinoSettings arduino = arduinoSettings(lookupIn({}));
    EXPECT_EQ(arduino.serialDevice, "/dev/ttyACM0");
    EXPECT_EQ(arduino.baudRate, 19200u);
}

TEST(Settings, TheBoardHoldsTheChosenPartUnlessTheSimulatedDeviceNamesAnother) {
    EXPECT_EQ(boardFrom({{"PELORIN_DEVICE", "at89s51"}}).device.part, SimulatedPart::at89s51);
    const Variables wrongPart{{"PELORIN_DEVICE", "at89s52"}, {"PELORIN_SIM_DEVICE", "at89s51"}};
    EXPECT_EQ(settingsFrom(wrongPart).devicePart, "at89s52");
    EXPECT_EQ(boardFrom(wrongPart).device.part, SimulatedPart::at89s51);
}

// One variable set to a value, and what the settings it belongs to are then.
template <typename Values>
struct Accepted {
    const char* name;
    const char* value;
    Values expected;
};

template <typename Values>
class AcceptedBy : public ::testing::TestWithParam<Accepted<Values>> {
protected:
    void expectReadBy(Values (*read)(const Variables& variables)) {
        const Accepted<Values>& row = this->GetParam();
        EXPECT_EQ(read({{row.name, row.value}}), row.expected) << row.name << "=" << row.value;
    }
};

using AcceptedValue = Accepted<Settings>;
using AcceptedValues = AcceptedBy<Settings>;

TEST_P(AcceptedValues, SetWhatTheyName) {
    expectReadBy(settingsFrom);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AcceptedValues,
    ::testing::Values(
        AcceptedValue{"PELORIN_PORT", "sim", {.portBackend = "sim"}},
        AcceptedValue{"PELORIN_PORT", "", {}},
        // An unknown backend is refused against the backend table before the screen opens.
        AcceptedValue{"PELORIN_PORT", "lpt", {.portBackend = "lpt"}},
        AcceptedValue{"PELORIN_TRACE", "trace.vcd", {.traceFile = "trace.vcd"}},
        AcceptedValue{"PELORIN_TRACE", "", {}},
        AcceptedValue{"PELORIN_TERMINAL", "sleep 30", {.terminalCommand = "sleep 30"}},
        // Set but empty is not set, as for every variable.
        AcceptedValue{"PELORIN_TERMINAL", "", {}},
        AcceptedValue{"PELORIN_DEVICE", "at89s52", {.devicePart = "at89s52"}},
        // An unknown part is refused against the parts table when the run starts.
        AcceptedValue{"PELORIN_DEVICE", "at89c2051", {.devicePart = "at89c2051"}},
        AcceptedValue{"PELORIN_DEVICE", "", {}},
        // Hz from MHz with a point.
        AcceptedValue{"PELORIN_CRYSTAL", "11.0592", {.crystalHz = 11'059'200}},
        AcceptedValue{"PELORIN_CRYSTAL", "0.5", {.crystalHz = 500'000}},
        AcceptedValue{"PELORIN_CRYSTAL", "", {}}));

using AcceptedBoardValue = Accepted<SimulatedDeviceSettings>;
using AcceptedBoardValues = AcceptedBy<SimulatedDeviceSettings>;

TEST_P(AcceptedBoardValues, SetWhatTheyName) {
    expectReadBy(boardFrom);
}

SimulatedDeviceSettings withDevice(const DeviceSettings& device) {
    return {.device = device};
}

INSTANTIATE_TEST_SUITE_P(
    Table, AcceptedBoardValues,
    ::testing::Values(
        AcceptedBoardValue{"PELORIN_SIM_FLASH", "flash.hex", {.memoryFile = "flash.hex"}},
        AcceptedBoardValue{"PELORIN_SIM_WRITE_US", "0", withDevice({.writeTimeNs = 0})},
        AcceptedBoardValue{"PELORIN_SIM_WRITE_US", "5", withDevice({.writeTimeNs = 5000})},
        AcceptedBoardValue{"PELORIN_SIM_WRITE_US", "4294967295",
                           withDevice({.writeTimeNs = 4'294'967'295'000})},
        AcceptedBoardValue{"PELORIN_SIM_WRITE_US", "", {}},
        AcceptedBoardValue{"PELORIN_SIM_SCK_MIN_NS", "0", withDevice({.sckMinimumNs = 0})},
        AcceptedBoardValue{"PELORIN_SIM_SCK_MIN_NS", "150", withDevice({.sckMinimumNs = 150})},
        AcceptedBoardValue{"PELORIN_SIM_FAULT", "absent",
                           withDevice({.fault = DeviceFault::absent})},
        AcceptedBoardValue{"PELORIN_SIM_FAULT", "locked",
                           withDevice({.fault = DeviceFault::locked})},
        AcceptedBoardValue{"PELORIN_SIM_FAULT", "locked=3",
                           withDevice({.fault = DeviceFault::locked, .lockMode = 3})},
        AcceptedBoardValue{"PELORIN_SIM_FAULT", "locked=4",
                           withDevice({.fault = DeviceFault::locked, .lockMode = 4})},
        // The board holds the chosen part.
        AcceptedBoardValue{"PELORIN_DEVICE", "at89s52",
                           withDevice({.part = SimulatedPart::at89s52})},
        AcceptedBoardValue{"PELORIN_DEVICE", "at89c2051", {}},
        AcceptedBoardValue{"PELORIN_SIM_DEVICE", "at89s51",
                           withDevice({.part = SimulatedPart::at89s51})},
        AcceptedBoardValue{"PELORIN_SIM_DEVICE", "at89s8252", {}},
        AcceptedBoardValue{"PELORIN_SIM_DEVICE", "", {}},
        AcceptedBoardValue{"PELORIN_SIM_SCK_MIN_NS", "", {}},
        AcceptedBoardValue{"PELORIN_SIM_FLASH", "", {}},
        AcceptedBoardValue{"PELORIN_SIM_FAULT", "slow", withDevice({.fault = DeviceFault::slow})},
        AcceptedBoardValue{"PELORIN_SIM_FAULT", "stuck=0",
                           withDevice({.fault = DeviceFault::stuck})},
        AcceptedBoardValue{"PELORIN_SIM_FAULT", "stuck=1FFF",
                           withDevice({.fault = DeviceFault::stuck, .stuckAddress = 0x1FFF})},
        AcceptedBoardValue{"PELORIN_SIM_FAULT", "stuck=abc",
                           withDevice({.fault = DeviceFault::stuck, .stuckAddress = 0xABC})},
        AcceptedBoardValue{"PELORIN_SIM_FAULT", "", {}},
        // The board's part runs on the programmer's crystal.
        AcceptedBoardValue{"PELORIN_CRYSTAL", "11.0592", withDevice({.crystalHz = 11'059'200})},
        AcceptedBoardValue{"PELORIN_CRYSTAL", "0.5", withDevice({.crystalHz = 500'000})},
        AcceptedBoardValue{"PELORIN_SIM_CRYSTAL", "24", withDevice({.crystalHz = 24'000'000})},
        AcceptedBoardValue{"PELORIN_SIM_CRYSTAL", "", {}}));

ArduinoSettings arduinoFrom(const Variables& variables) {
    return arduinoSettings(lookupIn(variables));
}

using AcceptedArduinoValue = Accepted<ArduinoSettings>;
using AcceptedArduinoValues = AcceptedBy<ArduinoSettings>;

TEST_P(AcceptedArduinoValues, SetWhatTheyName) {
    expectReadBy(arduinoFrom);
}

INSTANTIATE_TEST_SUITE_P(Table, AcceptedArduinoValues,
                         ::testing::Values(
                             AcceptedArduinoValue{
                                 "PELORIN_TTY", "/dev/ttyUSB0", {.serialDevice = "/dev/ttyUSB0"}},
                             AcceptedArduinoValue{"PELORIN_TTY", "", {}},
                             AcceptedArduinoValue{"PELORIN_BAUD", "115200", {.baudRate = 115200}},
                             AcceptedArduinoValue{"PELORIN_BAUD", "4000000", {.baudRate = 4000000}},
                             AcceptedArduinoValue{"PELORIN_BAUD", "50", {.baudRate = 50}},
                             AcceptedArduinoValue{"PELORIN_BAUD", "", {}}));

TEST(Settings, GpioSelectionNamesTheChipAndLines) {
    EXPECT_EQ(
        gpioSettings(lookupIn({{"PELORIN_GPIO", "gpiochip1:reset=GPIO24"}})),
        (GpioSelection{.chip = "gpiochip1",
                       .lines = {GpioLineChoice{10, ""}, GpioLineChoice{std::nullopt, "GPIO24"},
                                 GpioLineChoice{11, ""}, GpioLineChoice{9, ""}}}));
    EXPECT_EQ(gpioSettings(lookupIn({{"PELORIN_GPIO", ""}})), GpioSelection{});
}

TEST(Settings, TheBoardRunsOnTheProgrammersCrystalUnlessItsOwnIsNamed) {
    const Variables variables{{"PELORIN_CRYSTAL", "12"}, {"PELORIN_SIM_CRYSTAL", "3.6864"}};
    EXPECT_EQ(settingsFrom(variables).crystalHz, 12'000'000u);
    EXPECT_EQ(boardFrom(variables).device.crystalHz, 3'686'400u);
}

// The simulated part is known when its crystal is read, from either setting.
TEST(Settings, TheBoardsCrystalIsCheckedAgainstItsPart) {
    EXPECT_EQ(
        boardFrom({{"PELORIN_DEVICE", "at89s52"}, {"PELORIN_SIM_CRYSTAL", "33"}}).device.crystalHz,
        33'000'000u);
    EXPECT_THROW(boardFrom({{"PELORIN_DEVICE", "at89s52"}, {"PELORIN_SIM_CRYSTAL", "2.5"}}),
                 Refusal);
    EXPECT_THROW(boardFrom({{"PELORIN_DEVICE", "at89s52"},
                            {"PELORIN_SIM_DEVICE", "at89s8252"},
                            {"PELORIN_SIM_CRYSTAL", "33"}}),
                 Refusal);
}

struct RefusedValue {
    const char* name;
    const char* value;
    const char* refusedAs;  // what the refusal's first line says of the value
    const char* possible;   // the values its second line lists
};

class RefusedValues : public ::testing::TestWithParam<RefusedValue> {};

TEST_P(RefusedValues, AreRefusedNamingTheVariableItsValueAndWhatItExpects) {
    try {
        readEverything(lookupIn({{GetParam().name, GetParam().value}}));
        FAIL() << "accepted " << GetParam().name << "=" << GetParam().value;
    } catch (const Refusal& refused) {
        EXPECT_EQ(refused.lines(),
                  (std::vector<std::string>{
                      std::string(GetParam().name) + "=" + GetParam().value + " ist " +
                          GetParam().refusedAs + ".",
                      std::string("M\x94gliche Werte: ") + GetParam().possible + "."}));
    }
}

constexpr const char* unknown = "unbekannt";
constexpr const char* invalid = "ung\x81ltig";
constexpr const char* faults =
    "absent, locked, locked=MODE (2 bis 4), slow, stuck=ADDR (hexadezimal, 0 bis 1FFF)";
constexpr const char* parts = "at89s8252, at89s52, at89s51";
constexpr const char* numbers = "ganze Zahlen von 0 bis 4294967295";
constexpr const char* crystals =
    "der Quarz des Zielsystems in MHz, mit Dezimalpunkt und ohne Einheit: 11.0592, 12, 24";
constexpr const char* simulatedCrystals =
    "der Quarz des simulierten Bausteins in MHz, mit Dezimalpunkt und ohne Einheit: 3 bis 33 "
    "beim AT89S52 und AT89S51, bis 24 beim AT89S8252";
constexpr const char* rates = "Standard-Baudraten wie 9600, 19200, 57600, 115200 (50 bis 4000000)";

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedValues,
    ::testing::Values(RefusedValue{"PELORIN_SIM_FAULT", "bogus", unknown, faults},
                      RefusedValue{"PELORIN_SIM_FAULT", "Absent", unknown, faults},
                      RefusedValue{"PELORIN_SIM_FAULT", "stuck", unknown, faults},
                      RefusedValue{"PELORIN_SIM_FAULT", "stuck=", unknown, faults},
                      RefusedValue{"PELORIN_SIM_FAULT", "stuck=2000", unknown, faults},
                      RefusedValue{"PELORIN_SIM_FAULT", "stuck=12G", unknown, faults},
                      RefusedValue{"PELORIN_SIM_FAULT", "stuck=-1", unknown, faults},
                      RefusedValue{"PELORIN_SIM_FAULT", "locked=1", unknown, faults},
                      RefusedValue{"PELORIN_SIM_FAULT", "locked=5", unknown, faults},
                      RefusedValue{"PELORIN_SIM_DEVICE", "AT89S52", unknown, parts},
                      RefusedValue{"PELORIN_SIM_WRITE_US", "-1", invalid, numbers},
                      RefusedValue{"PELORIN_SIM_WRITE_US", "2ms", invalid, numbers},
                      RefusedValue{"PELORIN_SIM_WRITE_US", " 5", invalid, numbers},
                      RefusedValue{"PELORIN_SIM_WRITE_US", "4294967296", invalid, numbers},
                      RefusedValue{"PELORIN_SIM_WRITE_US", "99999999999", invalid, numbers},
                      RefusedValue{"PELORIN_SIM_SCK_MIN_NS", "1.5", invalid, numbers},
                      RefusedValue{"PELORIN_SIM_SCK_MIN_NS", "0x10", invalid, numbers},
                      RefusedValue{"PELORIN_CRYSTAL", "0", invalid, crystals},
                      RefusedValue{"PELORIN_CRYSTAL", "0.0000001", invalid, crystals},
                      RefusedValue{"PELORIN_CRYSTAL", "-12", invalid, crystals},
                      RefusedValue{"PELORIN_CRYSTAL", "11,0592", invalid, crystals},
                      RefusedValue{"PELORIN_CRYSTAL", "12MHz", invalid, crystals},
                      RefusedValue{"PELORIN_CRYSTAL", "12 ", invalid, crystals},
                      RefusedValue{"PELORIN_CRYSTAL", "1e7", invalid, crystals},
                      RefusedValue{"PELORIN_CRYSTAL", "4295", invalid, crystals},
                      RefusedValue{"PELORIN_SIM_CRYSTAL", "0", invalid, simulatedCrystals},
                      // The board holds the default part unless told otherwise.
                      RefusedValue{"PELORIN_SIM_CRYSTAL", "25", invalid, simulatedCrystals},
                      // termios has no rate between its standard ones.
                      RefusedValue{"PELORIN_BAUD", "12345", invalid, rates},
                      RefusedValue{"PELORIN_BAUD", "0", invalid, rates},
                      RefusedValue{"PELORIN_BAUD", "fast", invalid, rates},
                      RefusedValue{"PELORIN_BAUD", "19200 ", invalid, rates},
                      RefusedValue{"PELORIN_BAUD", "99999999999", invalid, rates}));

// The lines' own parser says what is wrong.
TEST(Settings, GpioSelectionIsRefusedByItsOwnParser) {
    try {
        gpioSettings(lookupIn({{"PELORIN_GPIO", "cs=8"}}));
        FAIL() << "accepted";
    } catch (const Refusal& refused) {
        EXPECT_EQ(
            refused.what(),
            std::string("PELORIN_GPIO=cs=8: \"cs\" ist keine der Rollen mosi, miso, sck, reset."));
    }
}

// A value of any length gives a line of a few dozen characters, without control characters.
TEST(Settings, RefusalShowsTheValueShortenedAndWithoutControlCharacters) {
    try {
        boardFrom({{"PELORIN_SIM_FAULT", "\x1B[2J" + std::string(100'000, 'x')}});
        FAIL() << "accepted";
    } catch (const Refusal& refused) {
        EXPECT_EQ(refused.lines().front(),
                  "PELORIN_SIM_FAULT=?[2J" + std::string(26, 'x') + "... ist unbekannt.");
    }
}

// The variables that the lines matching entry start with: a README table row, a manual
// page's tagged paragraph.
std::set<std::string> variablesListedIn(const std::string& text, const std::regex& entry) {
    std::set<std::string> names;
    std::istringstream lines(text);
    std::smatch match;
    for (std::string line; std::getline(lines, line);)
        if (std::regex_search(line, match, entry)) names.insert(match[1]);
    return names;
}

// A setting that README and the manual page leave out can only be found in the code.
TEST(Settings, EveryVariableReadIsDocumented) {
    std::set<std::string> read;
    readEverything([&read](const char* name) -> std::optional<std::string> {
        read.insert(name);
        return std::nullopt;
    });
    const std::vector<std::string> listed = allVariableNames();
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), read);
    EXPECT_EQ(variablesListedIn(testing::sourceFileBytes("README.md"),
                                std::regex("^\\| `(PELORIN_[A-Z_]+)")),
              read);
    EXPECT_EQ(variablesListedIn(testing::sourceFileBytes("doc/pelorin.1"),
                                std::regex("^\\.BI? (PELORIN_[A-Z_]+)")),
              read);
}

}  // namespace
}  // namespace pelorin
