// The ArduinoISP sketch itself, built from Debian's copy and run on simavr with a model of the
// part on its SPI pins and pin 10, spoken to through its serial port's pseudo-terminal: what the
// Arduino link relies on, checked against the firmware rather than against a reading of it.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "end_to_end/sketch_on_simavr.h"

namespace pelorin::testing {
namespace {

using Bytes = SketchPort::Bytes;

const Bytes inSyncOk{0x14, 0x10};

Bytes universal(std::uint8_t first, std::uint8_t second, std::uint8_t third, std::uint8_t fourth) {
    return {0x56, first, second, third, fourth, 0x20};
}

Bytes answered(std::uint8_t byte) {
    return {0x14, byte, 0x10};
}

// Set device: the device code, then revision, programming type, parallel mode, polling,
// self-timed, lock bytes, fuse bytes, flash poll value (2), EEPROM poll value (2), page size
// (2), EEPROM size (2), flash size (4), big-endian, as an 8 KB part with 256-byte pages has them.
Bytes setDevice(std::uint8_t deviceCode) {
    return {0x42, deviceCode, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x00, 0xFF, 0xFF,
            0xFF, 0xFF,       0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x20};
}

const Bytes enterProgrammingMode{0x50, 0x20};
const Bytes leaveProgrammingMode{0x51, 0x20};
const Bytes programmingEnable = universal(0xAC, 0x53, 0x00, 0x00);

// tERASE is 500 ms and a byte write 405 us on the model; the sketch waits for neither.
constexpr std::chrono::milliseconds eraseWait{600};
constexpr std::chrono::milliseconds writeWait{2};

class ArduinoIspSketch : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sketchOnSimavrMissing().empty())
            GTEST_SKIP() << "the ArduinoISP sketch on simavr is not built here, "
                         << sketchOnSimavrMissing();
    }

    // A host with the part, and its port synced.
    static bool startSynced(std::optional<SketchOnSimavr>& sketch, std::optional<SketchPort>& port,
                            const std::string& part = "at89s52") {
        sketch.emplace(part);
        if (!sketch->started()) return false;
        port.emplace(sketch->tty());
        if (port->sync()) return true;
        ADD_FAILURE() << "no sync:\n" << sketch->log();
        return false;
    }

    // Set device with the AT89S52's code, then programming mode, its 69h echo checked.
    static void enterWithEcho(SketchPort& port, std::uint8_t deviceCode = 0xE1) {
        ASSERT_EQ(port.exchange(setDevice(deviceCode), 2), inSyncOk);
        ASSERT_EQ(port.exchange(enterProgrammingMode, 2), inSyncOk);
        ASSERT_EQ(port.exchange(programmingEnable, 3), answered(0x69));
    }
};

struct SketchPartCase {
    const char* name;
    const char* part;
    std::uint8_t deviceCode;
    std::uint8_t signatureMiddle;
};

class ArduinoIspSketchParts : public ArduinoIspSketch,
                              public ::testing::WithParamInterface<SketchPartCase> {};

TEST_P(ArduinoIspSketchParts, ProgramsErasesAndReadsBackThroughUniversalFrames) {
    std::optional<SketchOnSimavr> sketch;
    std::optional<SketchPort> port;
    ASSERT_TRUE(startSynced(sketch, port, GetParam().part));
    EXPECT_EQ(port->exchange({0x41, 0x81, 0x20}, 3), answered(1));   // software major
    EXPECT_EQ(port->exchange({0x41, 0x82, 0x20}, 3), answered(18));  // and minor: 1.18
    ASSERT_NO_FATAL_FAILURE(enterWithEcho(*port, GetParam().deviceCode));

    EXPECT_EQ(port->exchange(universal(0x28, 0x00, 0x00, 0x00), 3), answered(0x1E));
    EXPECT_EQ(port->exchange(universal(0x28, 0x01, 0x00, 0x00), 3),
              answered(GetParam().signatureMiddle));
    EXPECT_EQ(port->exchange(universal(0x28, 0x02, 0x00, 0x00), 3), answered(0x06));

    EXPECT_EQ(port->exchange(universal(0x40, 0x01, 0x23, 0x5A), 3).size(), 3u);
    std::this_thread::sleep_for(writeWait);
    EXPECT_EQ(port->exchange(universal(0x20, 0x01, 0x23, 0x00), 3), answered(0x5A));

    EXPECT_EQ(port->exchange(universal(0xAC, 0x80, 0x00, 0x00), 3).size(), 3u);
    std::this_thread::sleep_for(eraseWait);
    EXPECT_EQ(port->exchange(universal(0x20, 0x01, 0x23, 0x00), 3), answered(0xFF));
    EXPECT_EQ(port->exchange(universal(0x40, 0x00, 0x40, 0xA5), 3).size(), 3u);
    std::this_thread::sleep_for(writeWait);
    EXPECT_EQ(port->exchange(universal(0x20, 0x00, 0x40, 0x00), 3), answered(0xA5));
    EXPECT_EQ(port->exchange(leaveProgrammingMode, 2), inSyncOk);

    FlashMemory expected = erasedFlash();
    expected[0x0040] = 0xA5;
    EXPECT_EQ(sketch->stop(), expected);
}

INSTANTIATE_TEST_SUITE_P(FourByteParts, ArduinoIspSketchParts,
                         ::testing::Values(SketchPartCase{"at89s52", "at89s52", 0xE1, 0x52},
                                           SketchPartCase{"at89s51", "at89s51", 0xE0, 0x51}),
                         [](const auto& info) { return std::string(info.param.name); });

// Reset polarity comes only from set device: without a code of E0h or above the sketch holds
// RST low as for an AVR part, and yet answers enter programming mode with 14 10.
TEST_F(ArduinoIspSketch, OnlyAnAt89DeviceCodeBringsTheEcho) {
    for (const std::optional<std::uint8_t> deviceCode :
         {std::optional<std::uint8_t>{}, std::optional<std::uint8_t>{0x86}}) {
        SCOPED_TRACE(deviceCode ? "an AVR's device code" : "no set device");
        std::optional<SketchOnSimavr> sketch;
        std::optional<SketchPort> port;
        ASSERT_TRUE(startSynced(sketch, port));
        if (deviceCode) {
            EXPECT_EQ(port->exchange(setDevice(*deviceCode), 2), inSyncOk);
        }
        EXPECT_EQ(port->exchange(enterProgrammingMode, 2), inSyncOk);
        EXPECT_EQ(port->exchange(programmingEnable, 3), answered(0xFF));
    }
}

// The frame reaches the part before the sketch looks for the closing 20.
TEST_F(ArduinoIspSketch, UniversalRunsItsFrameBeforeItChecksTheEnd) {
    std::optional<SketchOnSimavr> sketch;
    std::optional<SketchPort> port;
    ASSERT_TRUE(startSynced(sketch, port));
    ASSERT_NO_FATAL_FAILURE(enterWithEcho(*port));
    EXPECT_EQ(port->exchange({0x56, 0x40, 0x01, 0x23, 0x5A, 0x21}, 1), Bytes{0x15});
    std::this_thread::sleep_for(writeWait);
    EXPECT_EQ(port->exchange(universal(0x20, 0x01, 0x23, 0x00), 3), answered(0x5A));
}

// Outside programming mode the sketch's SPI is off: a universal command waits for ever for a
// transfer that never ends, and the sketch answers nothing more, not even sync.
TEST_F(ArduinoIspSketch, UniversalOutsideProgrammingModeHangsTheSketch) {
    for (const bool afterLeaving : {false, true}) {
        SCOPED_TRACE(afterLeaving ? "after leaving programming mode" : "before entering it");
        std::optional<SketchOnSimavr> sketch;
        std::optional<SketchPort> port;
        ASSERT_TRUE(startSynced(sketch, port));
        if (afterLeaving) {
            ASSERT_NO_FATAL_FAILURE(enterWithEcho(*port));
            EXPECT_EQ(port->exchange(leaveProgrammingMode, 2), inSyncOk);
        }
        EXPECT_EQ(port->exchange(programmingEnable, 3, std::chrono::seconds(1)), Bytes{});
        EXPECT_FALSE(port->sync(std::chrono::seconds(2)));
    }
}

}  // namespace
}  // namespace pelorin::testing
