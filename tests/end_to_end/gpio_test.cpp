#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "end_to_end/child_view.h"
#include "end_to_end/program_run.h"

namespace pelorin {
namespace {

// Debian's group for serial ports: any group but root that the user nobody is not in.
constexpr gid_t dialout = 20;

// The child's own /dev: null and, under each name given, a character device with the numbers
// of /dev/null, which opens but answers no GPIO call, of root and the group dialout with mode
// 0660, as udev makes the chips on a Raspberry Pi (there with the group gpio).
testing::ChildSetup chipsView(std::vector<std::string> names, bool asNobody) {
    return [names, asNobody] {
        testing::ownDeviceDirectory();
        for (const std::string& name : names) {
            const std::string path = "/dev/" + name;
            testing::require(::mknod(path.c_str(), S_IFCHR | 0660, makedev(1, 3)) == 0 &&
                                 ::chown(path.c_str(), 0, dialout) == 0 &&
                                 ::chmod(path.c_str(), 0660) == 0,
                             "chip node");
        }
        if (asNobody) testing::becomeNobody();
    };
}

struct ChipsCase {
    const char* name;
    std::vector<std::string> chips;
    bool asNobody;
    const char* selection;           // PELORIN_GPIO
    std::vector<std::string> lines;  // UTF-8, as the piped screen comes out
};

void PrintTo(const ChipsCase& chipsCase, std::ostream* out) {
    *out << chipsCase.name;
}

class GpioEndToEnd : public ::testing::TestWithParam<ChipsCase> {};

// The program's own system calls on the kernel's files: the listing of /dev, the open with its
// permission check, the group of the file, the chip information ioctl.
TEST_P(GpioEndToEnd, RefusesWithTheCauseAndRemedyAndEndsWith1) {
    if (::geteuid() != 0) GTEST_SKIP() << "a /dev of its own needs root";
    testing::RunDirectory directory;
    const auto run =
        testing::runPiped(directory, {"blinker"}, "jn",
                          {{"PELORIN_PORT", "gpio"}, {"PELORIN_GPIO", GetParam().selection}},
                          chipsView(GetParam().chips, GetParam().asNobody));

    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    std::string block;
    for (const std::string& line : GetParam().lines) block += "\n     " + line;
    block += "\n     Ohne Hardware ausprobieren: PELORIN_PORT=sim (simulierte Platine)\n";
    EXPECT_NE(run.output.find(block), std::string::npos) << run.output << run.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Machines, GpioEndToEnd,
    ::testing::Values(
        ChipsCase{"NoChipAtAll",
                  {},
                  false,
                  "",
                  {"Der GPIO-Port /dev/gpiochip0 ist nicht nutzbar.",
                   "Einen GPIO-Chip \"gpiochip0\" gibt es nicht.",
                   "Dieses System hat gar keinen (/dev/gpiochip* fehlt).",
                   "Abhilfe: auf einem Rechner mit GPIO-Leiste starten, z.B. Raspberry Pi."}},
        ChipsCase{"NoSuchChipListsTheOthersByNumber",
                  {"gpiochip10", "gpiochip2", "gpiochipX"},
                  false,
                  "gpiochip3:reset=24",
                  {"Der GPIO-Port /dev/gpiochip3 ist nicht nutzbar.",
                   "Einen GPIO-Chip \"gpiochip3\" gibt es nicht.",
                   "Vorhanden sind:", "  gpiochip2  (nicht lesbar)", "  gpiochip10  (nicht lesbar)",
                   "Abhilfe: PELORIN_GPIO=CHIP:... mit einem davon (Nummer, Name oder Label)."}},
        ChipsCase{"FileThatAnswersNoChipInformation",
                  {"gpiochip0"},
                  false,
                  "",
                  {"Der GPIO-Port /dev/gpiochip0 ist nicht nutzbar.",
                   "/dev/gpiochip0 ist kein GPIO-Chip (errno 25).",
                   "Abhilfe: in PELORIN_GPIO einen der Chips angeben (ls /dev/gpiochip*)."}},
        ChipsCase{"UserOutsideTheGroupIsToldToJoinIt",
                  {"gpiochip0"},
                  true,
                  "0",
                  {"Der GPIO-Port /dev/gpiochip0 ist nicht nutzbar.",
                   "Keine Berechtigung f\xC3\xBCr /dev/gpiochip0.",
                   "Die Datei geh\xC3\xB6rt der Gruppe dialout.",
                   "Abhilfe: Mitglied der Gruppe werden, dann neu anmelden:",
                   "sudo usermod -aG dialout BENUTZER"}}),
    [](const ::testing::TestParamInfo<ChipsCase>& info) { return info.param.name; });

TEST(GpioEndToEndSettings, MalformedLinesAreRefusedBeforeTheScreenOpens) {
    testing::RunDirectory directory;
    const auto run = testing::runPiped(
        directory, {"blinker"}, "jn", {{"PELORIN_PORT", "gpio"}, {"PELORIN_GPIO", "mosi=10,cs=8"}});

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors.find("pelorin: PELORIN_GPIO=mosi=10,cs=8: \"cs\" ist keine der Rollen "
                              "mosi, miso, sck, reset.\npelorin: Beispiel: "
                              "gpiochip0:mosi=10,miso=9,sck=11,reset=25"),
              0u)
        << run.errors;
}

}  // namespace
}  // namespace pelorin
