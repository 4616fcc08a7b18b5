#pragma once

#include <string>
#include <vector>

#include "errors/refusal.h"
#include "links/usbasp/usb_transport.h"

namespace pelorin {

// A USBasp found on the bus: where it is, its serial number ("" where it has none).
struct UsbaspListing {
    UsbDeviceEntry entry;
    std::string serialNumber;
};

// "Bus 001 Ger\x84t 004", as lsusb numbers it.
std::string usbPlaceText(const UsbDeviceEntry& entry);

// A release as bcdDevice holds it: 0x0111 is "1.11".
std::string releaseText(std::uint16_t release);

// Before anything is sent to a part, each with its remedy. No USBasp on the bus: the devices
// that are there, by place and ID.
Refusal noUsbaspRefusal(const std::vector<UsbDeviceEntry>& devices);
// PELORIN_USB names none of those found.
Refusal unknownSelectionRefusal(const std::string& selection,
                                const std::vector<UsbaspListing>& found);
// Several found and PELORIN_USB unset: each with its place and serial number.
Refusal severalUsbaspsRefusal(const std::vector<UsbaspListing>& found);
// The device node may not be opened: the udev rule and the group plugdev.
Refusal usbPermissionRefusal(const UsbDeviceEntry& entry);
// Another process holds the vendor interface.
Refusal usbBusyRefusal(const UsbDeviceEntry& entry);
// A USBasp that does not answer at all: its firmware hangs since an earlier program.
Refusal silentUsbaspRefusal(const UsbDeviceEntry& entry);
// The first releases under Atmel's IDs, and any release before dioannidis 1.11, whose
// programming mode never answers on an AT89 part: which firmware to flash.
Refusal oldFirmwareRefusal(const UsbDeviceEntry& entry);
// ENABLEPROG answered 1 on a firmware that knows the AT89 parts.
Refusal partSilentRefusal();
// Any other failure of the host, before the run.
Refusal usbOpenRefusal(const UsbDeviceEntry& entry, const UsbFailure& failure);

// During the run, one line: the device gone, a transfer that timed out, any other fault, an
// answer the firmware does not give.
Refusal usbRunRefusal(const UsbFailure& failure);
Refusal strangeAnswerRefusal(const std::string& request);

}  // namespace pelorin
