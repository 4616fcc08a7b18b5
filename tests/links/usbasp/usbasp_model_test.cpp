/*
 * Tests the simulated USBasp through its control transfers, checking reply bytes, transfer fates
 * and the time each request takes. Each test builds a model around a simulated part, keeps its own
 * time from 0 and passes it through a helper that sends one setup and moves that time on. Nothing
 * sleeps: the waits are added up in nanoseconds, so a probe lasting over a second costs no such
 * delay here. ISP tests send CONNECT, then ENABLEPROG, then TRANSMIT, because the firmware state
 * left by one request decides the fate of the next.
 */
#include "links/usbasp/usbasp_model.h"

#include <gtest/gtest.h>

#include "links/sim/simulated_device.h"
#include "links/usbasp/usbasp_descriptors.h"

namespace pelorin::testing {
namespace {

// Request type C0h is device-to-host, vendor, addressed to the device; the dioannidis firmware
// ignores vendor requests to any other recipient. The length caps the reply, so 4 leaves room for
// all four bytes of a TRANSMIT.
constexpr UsbControlSetup vendorIn(std::uint8_t request, std::uint16_t value = 0,
                                   std::uint16_t index = 0, std::uint16_t length = 4) {
    return {
        .requestType = 0xC0, .request = request, .value = value, .index = index, .length = length};
}

constexpr UsbControlSetup connect = vendorIn(1);
constexpr UsbControlSetup disconnect = vendorIn(2);
constexpr UsbControlSetup enableProg = vendorIn(5, 0, 0, 1);
// Read Signature at 100h: 28 01 00 00.
constexpr UsbControlSetup readSignatureMiddle = vendorIn(3, 0x0128, 0x0000);

std::unique_ptr<FlashTargetDevice> partOf(SimulatedPart part, std::uint32_t crystalHz = 12'000'000,
                                          DeviceFault fault = DeviceFault::none) {
    return makeSimulatedPart({.part = part, .crystalHz = crystalHz, .fault = fault}, erasedFlash());
}

struct Exchange {
    UsbaspFate fate;
    std::vector<std::uint8_t> data;
    std::uint64_t tookNs;
};

// One request at the model's own time, which starts where the last one ended.
Exchange ask(UsbaspModel& model, const UsbControlSetup& setup, std::uint64_t& nowNs) {
    const UsbaspReply reply = model.request(setup, {}, nowNs);
    const std::uint64_t took = reply.doneAtNs - nowNs;
    // Carried forward because the model never goes back in time: with a stale start, the next
    // duration would also count the requests before it.
    nowNs = reply.doneAtNs;
    return {reply.fate, reply.data, took};
}

TEST(UsbaspModel, TheConfigurationHoldsTheVendorInterfaceAndTwoHidInterfaces) {
    const std::vector<std::uint8_t> bytes = configurationDescriptor(UsbaspFirmware::dioannidis111);
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(bytes[2] | bytes[3] << 8));
    std::vector<std::pair<int, int>> interfaces;  // number, class
    // Each descriptor starts with its own length, which is the step to the next; type 4 is an
    // interface, with its number at offset 2 and its class at offset 5.
    for (std::size_t at = 0; at < bytes.size(); at += bytes[at])
        if (bytes[at + 1] == 0x04) interfaces.emplace_back(bytes[at + 2], bytes[at + 5]);
    EXPECT_EQ(interfaces, (std::vector<std::pair<int, int>>{{0, 0xFF}, {1, 0x03}, {2, 0x03}}));
    EXPECT_EQ(bytes[4], 3);
}

TEST(UsbaspModel, AnswersTheStringsAndTheBosAHostAsksFor) {
    UsbaspModel model(partOf(SimulatedPart::at89s52), {.serialNumber = "0042"});
    std::uint64_t now = 0;
    const auto serial = ask(model, {0x80, 6, 0x0303, 0x0409, 255}, now);
    EXPECT_EQ(serial.data, (std::vector<std::uint8_t>{10, 3, '0', 0, '0', 0, '4', 0, '2', 0}));
    // Five bytes are asked for, so the 33-byte BOS is cut to its header, whose total length still
    // reads 21h.
    const auto bosHeader = ask(model, {0x80, 6, 0x0F00, 0, 5}, now);
    EXPECT_EQ(bosHeader.data, (std::vector<std::uint8_t>{0x05, 0x0F, 0x21, 0x00, 0x01}));
    EXPECT_TRUE(ask(model, {0x00, 9, 1, 0, 0}, now).data.empty());
    EXPECT_EQ(ask(model, {0x80, 8, 0, 0, 1}, now).data, std::vector<std::uint8_t>{1});
}

TEST(UsbaspModel, AnIspRequestBeforeTheFirstConnectResetsTheFirmware) {
    for (const UsbControlSetup& setup : {readSignatureMiddle, enableProg}) {
        UsbaspModel model(partOf(SimulatedPart::at89s52));
        std::uint64_t now = 0;
        // Storing an SCK code works before CONNECT but does not set the transmit routine, so the
        // next ISP request still resets.
        ask(model, vendorIn(10, 10, 0, 1), now);
        EXPECT_EQ(ask(model, setup, now).fate, UsbaspFate::resets);
        EXPECT_EQ(model.resets(), 1);
        // Back from its reset, it has forgotten everything, the connection too.
        EXPECT_EQ(ask(model, readSignatureMiddle, now).fate, UsbaspFate::resets);
    }
}

TEST(UsbaspModel, ATransmitWhileTheSpiUnitIsOffWaitsForEver) {
    struct Case {
        const char* name;
        std::vector<UsbControlSetup> before;
        DeviceFault fault;
    };
    // With no code stored, CONNECT picks code 12, a hardware code, and leaves the SPI unit off. A
    // failed ENABLEPROG steps down to code 0, which again means 12, with the unit off. DISCONNECT
    // turns the unit off but keeps the hardware routine selected, so TRANSMIT hangs rather than
    // resets.
    const Case cases[] = {
        {"connected, never enabled", {connect}, DeviceFault::none},
        {"after a failed ENABLEPROG", {connect, enableProg}, DeviceFault::absent},
        {"after DISCONNECT", {connect, enableProg, disconnect}, DeviceFault::none},
    };
    for (const Case& test : cases) {
        UsbaspModel model(partOf(SimulatedPart::at89s52, 12'000'000, test.fault));
        std::uint64_t now = 0;
        for (const UsbControlSetup& setup : test.before) ask(model, setup, now);
        EXPECT_EQ(ask(model, readSignatureMiddle, now).fate, UsbaspFate::hangs) << test.name;
        EXPECT_EQ(ask(model, vendorIn(127), now).fate, UsbaspFate::hangs) << test.name;
        EXPECT_TRUE(model.hung()) << test.name;
    }
}

// The part at 12 MHz takes no SCK above 750 kHz: from code 13 (3 MHz) ENABLEPROG tries code
// 13 and 12 three times each and answers 0 at code 11, after about 155 ms.
TEST(UsbaspModel, EnableProgStepsATooFastCodeDownUntilThePartAnswers) {
    UsbaspModel model(partOf(SimulatedPart::at89s52));
    std::uint64_t now = 0;
    ask(model, vendorIn(10, 13, 0, 1), now);
    ask(model, connect, now);
    const Exchange enabled = ask(model, enableProg, now);
    EXPECT_EQ(enabled.data, std::vector<std::uint8_t>{0});
    EXPECT_EQ(model.sckCodeInUse(), 11);
    // A failed try takes 20.16 ms for the AVR probe and 1.6 ms for the AT89 one; six failures and
    // the seventh try come to about 152 ms, plus the clocking.
    EXPECT_NEAR(static_cast<double>(enabled.tookNs), 155e6, 5e6);
    EXPECT_TRUE(model.lines().reset);
    EXPECT_EQ(ask(model, readSignatureMiddle, now).data[3], 0x52);
}

// Every code down to 500 Hz, three tries each: about 1.3 s from code 8, and then nothing.
TEST(UsbaspModel, EnableProgOnNoPartAnswersOneAfterTheSlowestCode) {
    UsbaspModel model(partOf(SimulatedPart::at89s52, 12'000'000, DeviceFault::absent));
    std::uint64_t now = 0;
    ask(model, vendorIn(10, 8, 0, 1), now);
    ask(model, connect, now);
    const Exchange failed = ask(model, enableProg, now);
    EXPECT_EQ(failed.data, std::vector<std::uint8_t>{1});
    // 24 tries wait about 0.52 s in all; clocking their eight bytes each adds about 0.78 s, half
    // of it at code 1.
    EXPECT_GT(failed.tookNs, 1'200'000'000u);
    EXPECT_LT(failed.tookNs, 1'400'000'000u);
}

// The 2011 release only pulses RST: an AT89 part never enters programming mode.
TEST(UsbaspModel, TheOriginalFirmwareNeverGetsAnAt89PartIntoProgrammingMode) {
    UsbaspModel model(partOf(SimulatedPart::at89s51), {.firmware = UsbaspFirmware::fischl2011});
    std::uint64_t now = 0;
    EXPECT_EQ(ask(model, vendorIn(127), now).data, (std::vector<std::uint8_t>{1, 0, 0, 0}));
    ask(model, connect, now);
    EXPECT_EQ(ask(model, enableProg, now).data, std::vector<std::uint8_t>{1});
    // Each AVR probe ends its pulse with RST low, and this firmware has no AT89 probe to raise it
    // again.
    EXPECT_FALSE(model.lines().reset);
}

}  // namespace
}  // namespace pelorin::testing
