#pragma once

#include <memory>

#include "links/usbasp/usb_transport.h"

namespace pelorin {

// The USB devices of this machine through libusb-1.0 (usbfs below it): control transfers are
// libusb's asynchronous transfers, which the kernel queues on endpoint 0 and the host
// controller sends one after another. Raises Refusal when libusb cannot start.
std::unique_ptr<UsbBus> makeLibusbBus();

}  // namespace pelorin
