#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "links/arduino/firmware_codec.h"
#include "os/serial_port.h"

namespace pelorin {

// pelorin's own firmware, found answering on a serial device: the port open at its rate.
struct FoundFirmware {
    std::unique_ptr<SerialPort> port;
    std::uint32_t baudRate = 0;
    FirmwareVersion version;
};

// Asks the device which firmware runs on it, first at the firmware's fast rate, then at its
// fallback: for the seconds an Uno's boot loader takes after the reset that opening the port
// gives it, the version request is sent again and again. Nothing where no such firmware
// answers; at once where the ArduinoISP sketch does (it answers the request's bytes NOSYNC or
// UNKNOWN, and none of them starts a command of its, so it is left as it was). A device that
// can't be opened raises the serial port's Refusal.
std::optional<FoundFirmware> findOwnFirmware(const std::string& device);

}  // namespace pelorin
