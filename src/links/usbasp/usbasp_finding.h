#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "links/usbasp/usb_transport.h"

namespace pelorin {

// PELORIN_USB as BUS:DEVICE, the numbers lsusb shows ("001:004" or "1:4"); nothing for a text
// of another form, which names a serial number.
std::optional<std::pair<int, int>> usbPlaceNamed(const std::string& selection);

// A USBasp found and opened, its interface not claimed yet.
struct OpenedUsbasp {
    UsbDeviceEntry entry;
    std::string serialNumber;  // "" where the firmware has none
    std::unique_ptr<UsbDevice> device;
};

// Finds the USBasp that selection (PELORIN_USB, "" for any) names among the devices of the bus:
// 16c0:05dc with the strings www.fischl.de and USBasp. Raises Refusal, before anything is sent
// to a part, for none found (listing the bus), several and none chosen (listing them), a
// selection that names none, a device node without permission, one that does not answer, and
// a USBasp under Atmel's old IDs (its firmware cannot program an AT89 part).
OpenedUsbasp findUsbasp(UsbBus& bus, const std::string& selection);

// One control transfer, waited for: its IN data. A stop signal ends the wait with StopRequested
// unless stoppable is false (the way out after one). Raises UsbFailure.
std::vector<std::uint8_t> transferNow(UsbDevice& device, const UsbControlSetup& setup,
                                      std::chrono::milliseconds limit, bool stoppable = true);

}  // namespace pelorin
