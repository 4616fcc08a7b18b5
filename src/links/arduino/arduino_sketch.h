#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "links/arduino/sketch_line.h"
#include "os/serial_port.h"
#include "platform/programmer_port.h"

namespace pelorin {

// What the set device command tells the sketch. It looks only at the device code, and drives
// the target's RST active high for a code of E0h and above (AT89S51 E0h, AT89S52 E1h), active
// low below it as AVR parts need; the rest describes the part for commands this link never
// sends.
struct SketchDevice {
    std::uint8_t deviceCode = 0xE1;
    std::uint32_t flashBytes = 8192;
};

// The sketch's version as it reports it: hardware 2, software 1.18 for the sketch Arduino ships.
struct SketchVersion {
    std::uint8_t hardware = 0;
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
};

// An Arduino running the ArduinoISP sketch on a serial device, found and told the part: the
// programmer's port, which the link speaks through.
class ArduinoSketch : public ProgrammerPort {
public:
    ArduinoSketch(std::string device, std::uint32_t baudRate, SketchDevice sketchDevice);

    // Opens the serial device and finds the sketch: the Uno's boot loader, which the opening
    // starts, is waited out, the sync tried for a few seconds with what came before thrown away,
    // the sketch's version read and the part set. Raises Refusal (with the remedy) before any
    // frame is sent. The sketch leaves the target's lines alone until programming mode.
    void claim(const PortPlace&) override { open(); }
    void open();

    const std::string& device() const { return device_; }
    const SketchVersion& version() const { return version_; }
    // "Arduino /dev/ttyACM0, 19200 Baud, ArduinoISP 1.18": what row 3 shows.
    std::string shownName() const override;

    SerialPort& serial() { return *serial_; }
    SketchLine& line() { return *line_; }

    // One command and its answer, after every answer still due; raises SketchLine::Failure.
    void command(std::span<const std::uint8_t> bytes, int answerBytes = 0,
                 std::uint8_t* answer = nullptr);

private:
    void findSketch();
    bool trySync();
    bool waitUntilQuiet();
    void readVersion();
    void setDevice();

    std::string device_;
    std::uint32_t baudRate_;
    SketchDevice sketchDevice_;
    std::unique_ptr<SerialPort> serial_;
    std::optional<SketchLine> line_;
    SketchVersion version_;
};

}  // namespace pelorin
