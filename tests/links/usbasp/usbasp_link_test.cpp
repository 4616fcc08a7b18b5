#include "links/usbasp/usbasp_link.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "links/sim/simulated_device.h"
#include "links/usbasp/model_usb_bus.h"

namespace pelorin::testing {
namespace {

// A USBasp at Bus 001 Device 004 holding an AT89S52, its programmer claimed.
struct ClaimedUsbasp {
    ClaimedUsbasp()
        : model(makeSimulatedPart({.part = SimulatedPart::at89s52}, erasedFlash())),
          programmer(bus.door(), "") {
        bus.attach(model, 1, 4);
        programmer.claim({});
    }

    ModelUsbBus bus;
    UsbaspModel model;
    UsbaspProgrammer programmer;
    UsbaspLink link{programmer};
};

// Read Signature at 100h.
constexpr std::uint8_t signatureMiddle[] = {0x28, 0x01, 0x00};

// The claim reads the abilities only; entering sends the SCK code, CONNECT and ENABLEPROG, in
// that order; the frame is one TRANSMIT; the release DISCONNECT.
TEST(UsbaspLink, RequestsGoInTheFirmwaresOrder) {
    ClaimedUsbasp usbasp;
    EXPECT_EQ(usbasp.model.vendorRequests(), std::vector<std::uint8_t>{127});
    usbasp.link.enterProgramming();
    std::uint8_t answer = 0;
    FrameExchange frame{.sent = signatureMiddle, .answer = std::span(&answer, 1)};
    usbasp.link.exchange(std::span(&frame, 1));
    usbasp.link.releaseTarget();
    EXPECT_EQ(answer, 0x52);
    EXPECT_EQ(usbasp.model.vendorRequests(), (std::vector<std::uint8_t>{127, 10, 1, 5, 3, 2}));
    EXPECT_FALSE(usbasp.model.drivingLines());
}

// A TRANSMIT before ENABLEPROG answered 0 would hang the firmware: the link does not send it.
TEST(UsbaspLink, NoFrameGoesOutBeforeProgrammingMode) {
    ClaimedUsbasp usbasp;
    std::uint8_t answer = 0;
    FrameExchange frame{.sent = signatureMiddle, .answer = std::span(&answer, 1)};
    EXPECT_THROW(usbasp.link.exchange(std::span(&frame, 1)), std::logic_error);
    usbasp.link.enterProgramming();
    usbasp.link.releaseTarget();
    EXPECT_THROW(usbasp.link.exchange(std::span(&frame, 1)), std::logic_error);
    EXPECT_FALSE(usbasp.model.hung());
    EXPECT_EQ(
        std::count(usbasp.model.vendorRequests().begin(), usbasp.model.vendorRequests().end(), 3),
        0);
}

}  // namespace
}  // namespace pelorin::testing
