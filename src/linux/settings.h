#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "links/gpio/gpio_selection.h"
#include "links/sim/device_settings.h"

namespace pelorin {

// What the environment sets for a run: read once at start and handed to what needs it. Every
// field has an initialiser so that a value can name only the fields it sets.
struct Settings {
    std::string portBackend{};                     // PELORIN_PORT: a backend name, "" the default
    std::string traceFile{};                       // PELORIN_TRACE: "" for no trace
    std::optional<std::string> terminalCommand{};  // PELORIN_TERMINAL: run in place of term.exe
    std::string devicePart{};                      // PELORIN_DEVICE: a part name, "" the default
    std::optional<std::uint32_t> crystalHz{};      // PELORIN_CRYSTAL: the target's crystal
    SimulatedDeviceSettings simulatedDevice{};     // PELORIN_SIM_*
    GpioSelection gpio{};                          // PELORIN_GPIO: the chip and lines
    std::string serialDevice{"/dev/ttyACM0"};      // PELORIN_TTY: the Arduino's serial port
    std::uint32_t baudRate{19200};                 // PELORIN_BAUD: the ArduinoISP sketch's rate
    std::string usbSelection{};                    // PELORIN_USB: the USBasp's serial or BUS:DEVICE

    bool operator==(const Settings&) const = default;
};

// The value of one environment variable, nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// Reads every setting through lookup; an empty value is the same as none. A value the program
// does not understand raises a Refusal: "NAME=VALUE ist unbekannt." and the values it takes,
// the value shortened and stripped of control characters (shownText).
Settings readSettings(const EnvironmentLookup& lookup);

}  // namespace pelorin
