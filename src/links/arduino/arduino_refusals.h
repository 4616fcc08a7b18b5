#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "errors/refusal.h"
#include "os/device_holders.h"
#include "os/serial_port.h"

namespace pelorin {

// The serial devices an Arduino shows as: /dev/ttyACM* (the Uno's own USB chip), /dev/ttyUSB*
// (a clone's CH340 or FT232), sorted.
std::vector<std::string> serialDevicesIn(const std::filesystem::path& deviceDirectory);

// Why the serial device can't be opened, with the remedy: missing (listing those found),
// no permission, held by another program, no terminal at all. Nothing has been sent.
Refusal serialOpenRefusal(const std::string& device, const SerialFailure& failure,
                          const std::vector<std::string>& devicesFound);

// Other processes have the serial device open (a serial monitor, a second run, ModemManager):
// they would read what the sketch answers, or hold the line. Named with their numbers.
Refusal heldOpenRefusal(const std::string& device, const std::vector<DeviceHolder>& holders);

// The Arduino's serial device opened at the rate, before anything is sent; one that can't be
// opened, or that another process holds open (a serial monitor would read the answers), is
// refused with the remedy.
std::unique_ptr<SerialPort> openArduinoSerial(const std::string& device, std::uint32_t baudRate);

// Nothing answered the sync at that rate for the seconds the link tries.
Refusal noSyncRefusal(const std::string& device, std::uint32_t baudRate);

// Something answered, but not as the ArduinoISP sketch does; what came is shown in hex.
Refusal foreignAnswerRefusal(const std::string& device, std::span<const std::uint8_t> answer);

// During a run: the device went away (the USB cable pulled), stopped answering, or answered out
// of step. One line each; the run ends.
Refusal lineLostRefusal(const std::string& device);
Refusal silentSketchRefusal(const std::string& device);
Refusal outOfStepRefusal(std::span<const std::uint8_t> answer);

// pelorin's own firmware: an answer whose check or framing is wrong (what came is shown), a
// request it refused (its status), a firmware of another protocol version.
Refusal garbledAnswerRefusal(std::span<const std::uint8_t> answer);
Refusal refusedRequestRefusal(std::uint8_t status);
Refusal firmwareProtocolRefusal(const std::string& device, std::uint8_t protocol);

}  // namespace pelorin
