#include "linux/port_backends.h"

#include <gtest/gtest.h>

#include "errors/refusal.h"
#include "links/gpio/gpio_port.h"
#include "links/parallel/ppdev_port.h"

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

TEST(PortBackends, UnsetNameChoosesPpdev) {
    EXPECT_NE(dynamic_cast<PpdevPort*>(makeParallelPort({.portBackend = ""}).get()), nullptr);
    EXPECT_NE(dynamic_cast<PpdevPort*>(makeParallelPort({.portBackend = "ppdev"}).get()), nullptr);
}

TEST(PortBackends, SimulatedBoardHasLpt1At378) {
    auto port = makeParallelPort({.portBackend = "sim"});
    EXPECT_EQ(port->readBiosByte(0x408), 0x78);
    EXPECT_EQ(port->readBiosByte(0x409), 0x03);
}

// The real device files: no machine has a chip of that number.
TEST(PortBackends, GpioTakesTheChipThatTheSettingsName) {
    auto port = makeParallelPort({.portBackend = "gpio", .gpio = {.chip = "gpiochip999"}});
    EXPECT_NE(dynamic_cast<GpioPort*>(port.get()), nullptr);
    const std::string text = refusalText([&] { port->claim(1, 0x378); });
    EXPECT_EQ(text.find("Der GPIO-Port /dev/gpiochip999 ist nicht nutzbar.\n"
                        "Einen GPIO-Chip \"gpiochip999\" gibt es nicht.\n"),
              0u)
        << text;
}

TEST(PortBackends, NamesListEveryBackendOfThisBuild) {
#ifdef PELORIN_HAVE_PORT_IO
    EXPECT_EQ(portBackendNames(), "ppdev (Standard), direct, gpio, sim");
#else
    EXPECT_EQ(portBackendNames(), "ppdev (Standard), gpio, sim");
#endif
}

TEST(PortBackends, UnknownNameRefusesEveryUseListingTheNames) {
    auto port = makeParallelPort({.portBackend = "lpt"});
    const std::string text = refusalText([&] { port->readBiosByte(0x408); });
    EXPECT_NE(text.find("PELORIN_PORT=lpt"), std::string::npos) << text;
    EXPECT_NE(text.find(portBackendNames()), std::string::npos) << text;
    EXPECT_NE(text.find("PELORIN_PORT=sim"), std::string::npos) << text;
    EXPECT_EQ(refusalText([&] { port->claim(1, 0x378); }), text);
}

TEST(PortBackends, UnknownNameIsShownShortAndWithoutControlCharacters) {
    auto port = makeParallelPort({.portBackend = std::string(200, 'x') + "\x1B[2J"});
    const std::string text = refusalText([&] { port->claim(1, 0x378); });
    EXPECT_EQ(text.find('\x1B'), std::string::npos);
    EXPECT_NE(text.find("xxx..."), std::string::npos) << text;
}

}  // namespace
}  // namespace pelorin
