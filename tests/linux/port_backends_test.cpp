#include "linux/port_backends.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "control/help_text.h"
#include "errors/refusal.h"
#include "fakes/environment.h"
#include "fakes/fake_clock.h"
#include "links/arduino/arduino_board.h"
#include "links/bitbang_link.h"
#include "links/gpio/gpio_line_driver.h"
#include "links/parallel/parallel_line_driver.h"
#include "links/sim/sim_board.h"

namespace pelorin {
namespace {

std::string refusalText(const std::function<void()>& use) {
    try {
        use();
    } catch (const Refusal& refusal) {
        std::string all;
        for (const std::string& line : refusal.lines()) {
            EXPECT_LE(line.size(), 74u) << line;
            all += line + "\n";
        }
        return all;
    }
    ADD_FAILURE() << "no refusal";
    return "";
}

// Each row: the driver and the course of its port, with the bit-bang link over it.
struct BackendCase {
    const char* name;
    PortCourse course;
    bool (*isItsDriver)(ProgrammerPort& port);
};

template <typename Driver>
bool drivenBy(ProgrammerPort& port) {
    return dynamic_cast<Driver*>(&port) != nullptr;
}

class Backends : public ::testing::TestWithParam<BackendCase> {};

TEST_P(Backends, NameGivesItsDriverItsCourseAndTheBitBangLink) {
    testing::ScriptedClock clock;
    const Programmer programmer = testing::programmerFor({.portBackend = GetParam().name}, clock);
    EXPECT_TRUE(GetParam().isItsDriver(*programmer.port));
    EXPECT_EQ(programmer.course, GetParam().course);
    EXPECT_NE(dynamic_cast<BitBangLink*>(programmer.link.get()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Backends,
    ::testing::Values(
        BackendCase{"", PortCourse::lptAtRecordedAddress, drivenBy<ParallelLineDriver>},
        BackendCase{"ppdev", PortCourse::lptAtRecordedAddress, drivenBy<ParallelLineDriver>},
        BackendCase{"gpio", PortCourse::ownName, drivenBy<GpioLineDriver>},
        BackendCase{"sim", PortCourse::lptAtUsualAddress, drivenBy<SimBoard>}),
    [](const auto& info) { return std::string(*info.param.name ? info.param.name : "Unset"); });

// The real device files: no machine has a chip of that number.
TEST(PortBackends, GpioTakesTheChipThatTheSettingsName) {
    testing::ScriptedClock clock;
    const Programmer programmer =
        testing::programmerFor({.portBackend = "gpio"}, clock, {{"PELORIN_GPIO", "gpiochip999"}});
    const std::string text = refusalText([&] { programmer.port->claim({}); });
    EXPECT_EQ(text.find("Der GPIO-Port /dev/gpiochip999 ist nicht nutzbar.\n"
                        "Einen GPIO-Chip \"gpiochip999\" gibt es nicht.\n"),
              0u)
        << text;
}

// The Arduino speaks through its firmware, pelorin's own or the sketch: no line driver, no
// bit-bang link. It opens the serial device the settings name when the port is claimed.
TEST(PortBackends, ArduinoOpensTheSerialDeviceThatTheSettingsNameWhenClaimed) {
    testing::ScriptedClock clock;
    const Programmer programmer = testing::programmerFor({.portBackend = "arduino"}, clock,
                                                         {{"PELORIN_TTY", "/dev/ttyACM-pelorin"}});
    EXPECT_NE(dynamic_cast<ArduinoBoard*>(programmer.port.get()), nullptr);
    EXPECT_NE(dynamic_cast<ArduinoBoardLink*>(programmer.link.get()), nullptr);
    EXPECT_EQ(programmer.course, PortCourse::ownName);
    EXPECT_FALSE(programmer.link->abilities().needsTimeBase);
    const std::string text = refusalText([&] { programmer.port->claim({}); });
    EXPECT_EQ(text.find("Die serielle Schnittstelle /dev/ttyACM-pelorin gibt es nicht.\n"), 0u)
        << text;
}

TEST(PortBackends, NamesListEveryBackendOfThisBuild) {
    std::string names = "ppdev (Standard), ";
#ifdef PELORIN_HAVE_PORT_IO
    names += "direct, ";
#endif
    names += "gpio, arduino, ";
#ifdef PELORIN_HAVE_LIBUSB
    names += "usbasp, ";
#endif
    EXPECT_EQ(portBackendNames(), names + "sim");
}

// The names of a list "a, b (Standard), c", or of every "(...)" in a text, in order.
std::vector<std::string> listedNames(const std::string& list) {
    std::vector<std::string> names;
    std::istringstream words(list);
    for (std::string word; std::getline(words, word, ',');) {
        word.erase(0, word.find_first_not_of(' '));
        names.push_back(word.substr(0, word.find(' ')));
    }
    return names;
}

std::vector<std::string> namesInParentheses(const std::string& text) {
    std::vector<std::string> names;
    for (std::size_t open = text.find('('); open != std::string::npos;
         open = text.find('(', open + 1)) {
        const std::vector<std::string> inside =
            listedNames(text.substr(open + 1, text.find(')', open) - open - 1));
        names.insert(names.end(), inside.begin(), inside.end());
    }
    return names;
}

// The help's first line is made of them: a backend added to the table shows up there by itself.
TEST(PortBackends, LinkKindsNameEveryBackendOnce) {
    EXPECT_EQ(namesInParentheses(portLinkKinds()), listedNames(portBackendNames()));
#if defined(PELORIN_HAVE_PORT_IO) && defined(PELORIN_HAVE_LIBUSB)
    EXPECT_EQ(portLinkKinds(),
              "die Parallelschnittstelle (ppdev, direct), eine GPIO-Leiste (gpio), einen Arduino "
              "mit pelorin-Firmware oder ArduinoISP (arduino), einen USBasp (usbasp) oder eine "
              "simulierte Platine "
              "(sim)");
#endif
}

// The help with this build's backends: their list took the PELORIN_PORT line to 83 columns.
TEST(PortBackends, TheHelpWithEveryBackendFitsEightyColumns) {
    std::istringstream help(helpText(portBackendNames(), portLinkKinds()));
    std::string names;
    for (std::string line; std::getline(help, line);) {
        EXPECT_LE(line.size(), 80u) << line;
        if (line.starts_with("  PELORIN_PORT=") || (!names.empty() && line.starts_with("    ")))
            names += line.substr(line.find_first_not_of(' ', 20)) + " ";
    }
    EXPECT_NE(names.find(portBackendNames()), std::string::npos) << names;
}

// In the words of an unknown part, before anything opens.
TEST(PortBackends, UnknownNameIsRefusedListingTheNames) {
    testing::ScriptedClock clock;
    const std::string text =
        refusalText([&] { testing::programmerFor({.portBackend = "lpt"}, clock); });
    EXPECT_EQ(text,
              "PELORIN_PORT=lpt ist unbekannt.\nM\x94gliche Werte: " + portBackendNames() + ".\n");
}

TEST(PortBackends, UnknownNameIsShownShortAndWithoutControlCharacters) {
    testing::ScriptedClock clock;
    const std::string text = refusalText(
        [&] { testing::programmerFor({.portBackend = "\x1B[2J" + std::string(200, 'x')}, clock); });
    EXPECT_EQ(text.find('\x1B'), std::string::npos);
    EXPECT_NE(text.find("PELORIN_PORT=?[2J" + std::string(26, 'x') + "... ist unbekannt."),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace pelorin
