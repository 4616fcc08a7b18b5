#pragma once

#include <memory>
#include <string>
#include <vector>

#include "links/gpio/gpio_selection.h"
#include "links/sim/device_settings.h"
#include "linux/port_backends.h"
#include "platform/line_driver.h"

namespace pelorin {

// The makers of the backend table's rows (port_backends.cpp), one file each: a backend reads
// its own variables through the lookup as it is made, at start, before anything opens, and
// raises a Refusal for one it does not understand.

// A programmer bit-banged by the host over a line driver, which the trace (PELORIN_TRACE)
// watches when asked.
Programmer bitBanged(std::unique_ptr<LineDriver> lines, const BackendSetup& setup);

// The parallel port through ppdev, or by port I/O where the machine has it: no variables of
// their own.
Programmer makePpdev(const BackendSetup& setup);
#ifdef PELORIN_HAVE_PORT_IO
Programmer makeDirect(const BackendSetup& setup);
#endif

// The GPIO character device: PELORIN_GPIO, the chip and the lines.
GpioSelection gpioSettings(const EnvironmentLookup& lookup);
std::vector<std::string> gpioVariables();
Programmer makeGpio(const BackendSetup& setup);

// An Arduino running ArduinoISP: PELORIN_TTY, its serial port, and PELORIN_BAUD, the sketch's
// rate.
struct ArduinoSettings {
    std::string serialDevice{"/dev/ttyACM0"};  // the Uno's own USB serial chip
    std::uint32_t baudRate{19200};             // the rate the sketch is built with

    bool operator==(const ArduinoSettings&) const = default;
};
ArduinoSettings arduinoSettings(const EnvironmentLookup& lookup);
std::vector<std::string> arduinoVariables();
Programmer makeArduino(const BackendSetup& setup);

// The simulated board: PELORIN_SIM_*. Its part is the chosen part (PELORIN_DEVICE) and runs on
// the programmer's crystal (PELORIN_CRYSTAL) unless its own variables name others.
SimulatedDeviceSettings simulatedBoardSettings(const Settings& settings,
                                               const EnvironmentLookup& lookup);
std::vector<std::string> simulatedBoardVariables();
Programmer makeSimulatedBoard(const BackendSetup& setup);

}  // namespace pelorin
