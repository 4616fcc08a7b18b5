#ifdef PELORIN_HAVE_LIBUSB

#include "links/usbasp/libusb_bus.h"

#include <gtest/gtest.h>

#include "errors/refusal.h"

namespace pelorin {
namespace {

// This machine's bus through libusb (often none at all in a container): the listing opens
// nothing, and a place where no device is cannot be opened. The real device node is taken
// through a guest's kernel (USB/IP), where there is one.
TEST(LibusbBus, ListsThisMachinesDevicesAndOpensNoneWhereNoneIs) {
    std::unique_ptr<UsbBus> bus;
    try {
        bus = makeLibusbBus();
    } catch (const Refusal& refusal) {
        GTEST_SKIP() << "libusb cannot start here: " << refusal.lines().front();
    }
    for (const UsbDeviceEntry& entry : bus->devices()) {
        EXPECT_GT(entry.bus, 0);
        EXPECT_GT(entry.address, 0);
    }
    try {
        bus->open({.bus = 255, .address = 255});
        FAIL() << "opened a device that is not there";
    } catch (const UsbFailure& failure) {
        EXPECT_EQ(failure.fault, UsbFault::gone);
    }
}

}  // namespace
}  // namespace pelorin

#endif
