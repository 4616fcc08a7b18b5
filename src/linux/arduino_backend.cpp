#include "links/arduino/arduino_board.h"
#include "linux/backends.h"
#include "os/serial_port.h"
#include "util/whole_number.h"

namespace pelorin {
namespace {

bool readSerialDevice(ArduinoSettings& settings, const std::string& text) {
    settings.serialDevice = text;
    return true;
}

// Only a rate that termios can set: another would fail as the port opens, after the screen.
bool readBaudRate(ArduinoSettings& settings, const std::string& text) {
    const std::optional<std::uint32_t> rate = wholeNumber<std::uint32_t>(text);
    if (!rate || !isStandardBaudRate(*rate)) return false;
    settings.baudRate = *rate;
    return true;
}

constexpr SettingReader<ArduinoSettings> arduinoReaders[] = {
    {"PELORIN_TTY", readSerialDevice, "", ""},
    {"PELORIN_BAUD", readBaudRate, "ung\x81ltig",
     "Standard-Baudraten wie 9600, 19200, 57600, 115200 (50 bis 4000000)"},
};

}  // namespace

ArduinoSettings arduinoSettings(const EnvironmentLookup& lookup) {
    return readVariables<ArduinoSettings>(arduinoReaders, lookup);
}

std::vector<std::string> arduinoVariables() {
    return variableNames<ArduinoSettings>(arduinoReaders);
}

// pelorin's own firmware where it answers, else the ArduinoISP sketch; either times its own
// clock, so there are no lines to trace. The sketch is told the part's device code, from which
// it knows RST's level.
Programmer makeArduino(const BackendSetup& setup) {
    const ArduinoSettings settings = arduinoSettings(setup.lookup);
    auto board =
        std::make_unique<ArduinoBoard>(settings.serialDevice, settings.baudRate,
                                       SketchDevice{.deviceCode = setup.part.stk500DeviceCode,
                                                    .flashBytes = setup.part.flashBytes});
    Programmer programmer;
    programmer.link = std::make_unique<ArduinoBoardLink>(*board);
    programmer.port = std::move(board);
    return programmer;
}

}  // namespace pelorin
