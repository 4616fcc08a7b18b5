#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "links/usbasp/usbasp_model.h"

namespace pelorin::testing {

// The descriptors each firmware sends, byte for byte: dioannidis/usbasp 1.11's
// usb_descriptors.h (its HID UART build, which v1.11 always makes) and V-USB's defaults for the
// older releases' usbconfig.h.
std::vector<std::uint8_t> deviceDescriptor(UsbaspFirmware firmware);
std::vector<std::uint8_t> configurationDescriptor(UsbaspFirmware firmware);
// Nothing where the firmware has none (V-USB then answers with no data).
std::optional<std::vector<std::uint8_t>> bosDescriptor(UsbaspFirmware firmware);
std::optional<std::vector<std::uint8_t>> hidReportDescriptor(UsbaspFirmware firmware);
// String 0 is the language list (0409h), 1 the manufacturer, 2 the product, 3 the serial
// number where the firmware has one.
std::optional<std::vector<std::uint8_t>> stringDescriptor(UsbaspFirmware firmware, int index,
                                                          const std::string& serialNumber);

}  // namespace pelorin::testing
