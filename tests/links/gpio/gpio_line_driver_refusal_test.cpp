#include <gtest/gtest.h>

#include <functional>

#include "links/gpio/fake_gpio_system.h"
#include "links/gpio/gpio_line_driver.h"

namespace pelorin {
namespace {

using testing::fakeChip;
using testing::FakeGpioSystem;

constexpr const char* simulatedBoardLine =
    "Ohne Hardware ausprobieren: PELORIN_PORT=sim (simulierte Platine)";

// A refusal: how the chips are, what PELORIN_GPIO chose, and every line that says why.
struct RefusalCase {
    const char* name;
    std::function<void(FakeGpioSystem&, GpioSelection&)> arrange;
    std::vector<std::string> lines;
};

// A Raspberry Pi 4: its header chip first, the firmware's expander second.
FakeGpioSystem raspberryPi4() {
    FakeGpioSystem gpio;
    gpio.chips = {fakeChip("gpiochip0", "pinctrl-bcm2711", 58),
                  fakeChip("gpiochip1", "raspberrypi-exp-gpio", 8)};
    gpio.chips[0].lines[8] = {"GPIO8", "spi0 CS0", true};
    gpio.chips[0].lines[2] = {"GPIO2", "i2c1", true};
    gpio.chips[0].lines[4] = {"GPIO4", "onewire", true};
    gpio.chips[0].lines[5] = {"", "", true};
    return gpio;
}

class GpioRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(GpioRefusal, SaysWhyWithTheRemedyAndDrivesNothing) {
    auto gpio = std::make_unique<FakeGpioSystem>(raspberryPi4());
    GpioSelection selection;
    GetParam().arrange(*gpio, selection);
    FakeGpioSystem& fake = *gpio;
    GpioLineDriver port(std::move(gpio), selection);
    std::vector<std::string> lines;
    try {
        port.claim({});
    } catch (const Refusal& refusal) {
        lines = refusal.lines();
    }
    std::vector<std::string> expected = GetParam().lines;
    expected.push_back(simulatedBoardLine);
    EXPECT_EQ(lines, expected);
    for (const std::string& line : lines) EXPECT_LE(line.size(), 74u) << line;
    EXPECT_TRUE(fake.granted().empty());
    EXPECT_TRUE(fake.writes.empty());
    port.release();
    EXPECT_TRUE(fake.openDescriptors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Causes, GpioRefusal,
    ::testing::Values(
        RefusalCase{"NoSuchChipListsThoseThatExist",
                    [](FakeGpioSystem& gpio, GpioSelection& selection) {
                        selection.chip = "7";
                        gpio.chips.push_back(fakeChip("gpiochip2", "", 16));
                        gpio.chips.push_back(fakeChip("gpiochip3", "", 16));
                        gpio.chips.back().openError = EACCES;
                    },
                    {"Der GPIO-Port /dev/gpiochip7 ist nicht nutzbar.",
                     "Einen GPIO-Chip \"7\" gibt es nicht.",
                     "Vorhanden sind:", "  gpiochip0  pinctrl-bcm2711, 58 Leitungen",
                     "  gpiochip1  raspberrypi-exp-gpio, 8 Leitungen", "  gpiochip2  16 Leitungen",
                     "  gpiochip3  (nicht lesbar)",
                     "Abhilfe: PELORIN_GPIO=CHIP:... mit einem davon (Nummer, Name oder Label)."}},
        RefusalCase{
            "NoChipWithTheLabel",
            [](FakeGpioSystem&, GpioSelection& selection) { selection.chip = "pinctrl-rp1"; },
            {"Der GPIO-Port pinctrl-rp1 ist nicht nutzbar.",
             "Einen GPIO-Chip \"pinctrl-rp1\" gibt es nicht.",
             "Vorhanden sind:", "  gpiochip0  pinctrl-bcm2711, 58 Leitungen",
             "  gpiochip1  raspberrypi-exp-gpio, 8 Leitungen",
             "Abhilfe: PELORIN_GPIO=CHIP:... mit einem davon (Nummer, Name oder Label)."}},
        RefusalCase{"NoChipsAtAll",
                    [](FakeGpioSystem& gpio, GpioSelection&) { gpio.chips.clear(); },
                    {"Der GPIO-Port /dev/gpiochip0 ist nicht nutzbar.",
                     "Einen GPIO-Chip \"gpiochip0\" gibt es nicht.",
                     "Dieses System hat gar keinen (/dev/gpiochip* fehlt).",
                     "Abhilfe: auf einem Rechner mit GPIO-Leiste starten, z.B. Raspberry Pi."}},
        RefusalCase{
            "NoPermissionNamesTheGroupToJoin",
            [](FakeGpioSystem& gpio, GpioSelection&) {
                for (auto& chip : gpio.chips) chip.openError = EACCES;
            },
            {"Der GPIO-Port /dev/gpiochip0 ist nicht nutzbar.",
             "Keine Berechtigung f\x81r /dev/gpiochip0.", "Die Datei geh\x94rt der Gruppe gpio.",
             "Abhilfe: Mitglied der Gruppe werden, dann neu anmelden:",
             "sudo usermod -aG gpio BENUTZER"}},
        RefusalCase{"NoPermissionWithAGroupOfTheLongestName",
                    [](FakeGpioSystem& gpio, GpioSelection&) {
                        gpio.chips[0].openError = EPERM;
                        gpio.chips[0].group = "hardware-access-for-lab-students";
                    },
                    {"Der GPIO-Port /dev/gpiochip0 ist nicht nutzbar.",
                     "Keine Berechtigung f\x81r /dev/gpiochip0.",
                     "Die Datei geh\x94rt der Gruppe hardware-access-for-lab-studen....",
                     "Abhilfe: Mitglied der Gruppe werden, dann neu anmelden:",
                     "sudo usermod -aG hardware-access-for-lab-studen... BENUTZER"}},
        RefusalCase{
            "NoPermissionOnAChipOfRootGivesTheUdevRule",
            [](FakeGpioSystem& gpio, GpioSelection&) {
                gpio.chips[0].openError = EACCES;
                gpio.chips[0].group = "root";
            },
            {"Der GPIO-Port /dev/gpiochip0 ist nicht nutzbar.",
             "Keine Berechtigung f\x81r /dev/gpiochip0.", "Die Datei geh\x94rt der Gruppe root.",
             "Abhilfe: die Chips per udev-Regel der Gruppe gpio geben, in der Datei",
             "/etc/udev/rules.d/60-gpiochip.rules die Zeile",
             "SUBSYSTEM==\"gpio\", KERNEL==\"gpiochip*\", GROUP=\"gpio\", MODE=\"0660\"",
             "dann: sudo groupadd -f gpio; sudo usermod -aG gpio BENUTZER;",
             "sudo udevadm trigger; neu anmelden."}},
        RefusalCase{"LineOfTheSpiDriver",
                    [](FakeGpioSystem&, GpioSelection& selection) {
                        selection.lines[resetRole] = {8, ""};
                    },
                    {"Der GPIO-Port /dev/gpiochip0 ist nicht nutzbar.",
                     "Leitung 8 (GPIO8) f\x81r reset auf gpiochip0 ist belegt von \"spi0 CS0\".",
                     "Abhilfe: SPI abschalten (in config.txt dtparam=spi=off, neu starten)",
                     "oder mit PELORIN_GPIO andere Leitungen w\x84hlen."}},
        RefusalCase{"LineOfTheI2cDriver",
                    [](FakeGpioSystem&, GpioSelection& selection) {
                        selection.lines[misoRole] = {std::nullopt, "GPIO2"};
                    },
                    {"Der GPIO-Port /dev/gpiochip0 ist nicht nutzbar.",
                     "Leitung 2 (GPIO2) f\x81r miso auf gpiochip0 ist belegt von \"i2c1\".",
                     "Abhilfe: I2C abschalten (in config.txt dtparam=i2c_arm=off, neu starten)",
                     "oder mit PELORIN_GPIO andere Leitungen w\x84hlen."}},
        RefusalCase{"LineOfAnotherHolder",
                    [](FakeGpioSystem&, GpioSelection& selection) {
                        selection.lines[clockRole] = {4, ""};
                    },
                    {"Der GPIO-Port /dev/gpiochip0 ist nicht nutzbar.",
                     "Leitung 4 (GPIO4) f\x81r sck auf gpiochip0 ist belegt von \"onewire\".",
                     "Abhilfe: das Programm oder den Treiber beenden, der sie h\x84lt (gpioinfo",
                     "zeigt alle Nutzer), oder mit PELORIN_GPIO andere Leitungen w\x84hlen."}},
        RefusalCase{
            "NamesOfTheLongestKindAreBrokenAtABlank",
            [](FakeGpioSystem& gpio, GpioSelection& selection) {
                gpio.chips[0].lines[37] = {std::string(31, 'N'), std::string(31, 'c'), true};
                selection.lines[resetRole] = {37, ""};
            },
            {"Der GPIO-Port /dev/gpiochip0 ist nicht nutzbar.",
             "Leitung 37 (" + std::string(30, 'N') + "...) f\x81r reset auf gpiochip0 ist",
             "belegt von \"" + std::string(30, 'c') + "...\".",
             "Abhilfe: das Programm oder den Treiber beenden, der sie h\x84lt (gpioinfo",
             "zeigt alle Nutzer), oder mit PELORIN_GPIO andere Leitungen w\x84hlen."}},
        RefusalCase{"LineUsedWithoutNames",
                    [](FakeGpioSystem&, GpioSelection& selection) {
                        selection.lines[mosiRole] = {5, ""};
                    },
                    {"Der GPIO-Port /dev/gpiochip0 ist nicht nutzbar.",
                     "Leitung 5 f\x81r mosi auf gpiochip0 ist belegt (ohne Namen des Nutzers).",
                     "Abhilfe: das Programm oder den Treiber beenden, der sie h\x84lt (gpioinfo",
                     "zeigt alle Nutzer), oder mit PELORIN_GPIO andere Leitungen w\x84hlen."}},
        RefusalCase{"LineTakenBetweenTheCheckAndTheRequest",
                    [](FakeGpioSystem& gpio, GpioSelection&) { gpio.requestError = EBUSY; },
                    {"Der GPIO-Port /dev/gpiochip0 ist nicht nutzbar.",
                     "Die Leitungen von /dev/gpiochip0 lassen sich nicht anfordern (errno 16)."}},
        RefusalCase{"LineNumberBeyondTheChip",
                    [](FakeGpioSystem&, GpioSelection& selection) {
                        selection.chip = "gpiochip1";
                        selection.lines[mosiRole] = {3, ""};
                        selection.lines[misoRole] = {4, ""};
                    },
                    {"Der GPIO-Port /dev/gpiochip1 ist nicht nutzbar.",
                     "Leitung 25 f\x81r reset gibt es auf gpiochip1 nicht (Leitungen 0 bis 7).",
                     "Abhilfe: in PELORIN_GPIO eine vorhandene Leitung angeben; alle zeigt",
                     "gpioinfo gpiochip1 (Paket gpiod)."}},
        RefusalCase{"LineNameUnknown",
                    [](FakeGpioSystem&, GpioSelection& selection) {
                        selection.lines[clockRole] = {std::nullopt, "SPI_SCLK"};
                    },
                    {"Der GPIO-Port /dev/gpiochip0 ist nicht nutzbar.",
                     "Eine Leitung \"SPI_SCLK\" f\x81r sck gibt es auf gpiochip0 nicht.",
                     "Abhilfe: in PELORIN_GPIO eine vorhandene Leitung angeben; alle zeigt",
                     "gpioinfo gpiochip0 (Paket gpiod)."}},
        RefusalCase{"TwoRolesOnOneLine",
                    [](FakeGpioSystem&, GpioSelection& selection) {
                        selection.lines[misoRole] = {std::nullopt, "GPIO10"};
                    },
                    {"Der GPIO-Port /dev/gpiochip0 ist nicht nutzbar.",
                     "mosi und miso sind dieselbe Leitung 10 (GPIO10) auf gpiochip0.",
                     "Abhilfe: in PELORIN_GPIO jeder Rolle eine eigene Leitung geben."}},
        RefusalCase{
            "FileThatIsNoChip",
            [](FakeGpioSystem& gpio, GpioSelection&) { gpio.chips[0].chipInfoError = ENOTTY; },
            {"Der GPIO-Port /dev/gpiochip0 ist nicht nutzbar.",
             "/dev/gpiochip0 ist kein GPIO-Chip (errno 25).",
             "Abhilfe: in PELORIN_GPIO einen der Chips angeben (ls /dev/gpiochip*)."}},
        RefusalCase{"KernelWithoutTheSecondInterface",
                    [](FakeGpioSystem& gpio, GpioSelection&) { gpio.requestError = EINVAL; },
                    {"Der GPIO-Port /dev/gpiochip0 ist nicht nutzbar.",
                     "Der Kernel nimmt die Anforderung der Leitungen nicht an (errno 22):",
                     "er kennt die GPIO-Schnittstelle v2 erst ab Linux 5.10."}}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace pelorin
