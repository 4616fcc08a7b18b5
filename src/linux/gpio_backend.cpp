/*
 * Reads the GPIO selection from its one variable and builds a bit-banged programmer on a line
 * driver made from it.
 */
#include "links/gpio/gpio_line_driver.h"
#include "linux/backends.h"

namespace pelorin {
namespace {

// Refuses a malformed text itself, saying what is wrong with it.
bool readGpioSelection(GpioSelection& selection, const std::string& text) {
    selection = parseGpioSelection(text);
    return true;
}

// readGpioSelection never returns false, so readVariables has no use for the two refusal texts.
constexpr SettingReader<GpioSelection> gpioReaders[] = {
    {"PELORIN_GPIO", readGpioSelection, "", ""},
};

}  // namespace

GpioSelection gpioSettings(const EnvironmentLookup& lookup) {
    return readVariables<GpioSelection>(gpioReaders, lookup);
}

std::vector<std::string> gpioVariables() {
    return variableNames<GpioSelection>(gpioReaders);
}

Programmer makeGpio(const BackendSetup& setup) {
    return bitBanged(makeGpioLineDriver(gpioSettings(setup.lookup)), setup);
}

}  // namespace pelorin
