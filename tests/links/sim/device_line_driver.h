#pragma once

#include <cstdint>
#include <vector>

#include "links/sim/device_settings.h"
#include "links/sim/target_device.h"

namespace pelorin::testing {

// Drives the device's pins as a programmer would, with its own nanosecond time: MOSI set while
// SCK is low, SCK high for highNs, low again for lowNs before the next rising edge. RST stays
// high. MISO is sampled while SCK is high, as the device's answer is meant to be read.
class DeviceLineDriver {
public:
    explicit DeviceLineDriver(TargetDevice& device) : device_(device) {}

    std::uint64_t highNs = 10'000;
    std::uint64_t lowNs = 10'000;
    std::uint64_t nowNs = 1'000'000;

    void wait(std::uint64_t ns) { nowNs += ns; }

    // RST low, then high: a new session.
    void resetPulse() {
        drive(linesLow);
        wait(100'000);
        drive({.reset = true});
        wait(100'000);
    }

    // Sends the low count bits of value, the highest first; returns MISO as sampled during them.
    int sendBits(int value, int count) {
        int sampled = 0;
        for (int bit = count - 1; bit >= 0; --bit) {
            const IspLines data{.reset = true, .mosi = (value >> bit & 1) != 0};
            drive(data);
            wait(lowNs);
            drive({.reset = true, .sck = true, .mosi = data.mosi});
            wait(highNs);
            sampled = sampled * 2 + (device_.misoHigh(nowNs) ? 1 : 0);
            drive(data);
        }
        return sampled;
    }
    int sendByte(int value) { return sendBits(value, 8); }

    // Sends a frame and returns what MISO carried during its third byte.
    int frame(int first, int second, int third = 0) {
        sendByte(first);
        sendByte(second);
        return sendByte(third);
    }

    // Sends a four-byte frame and returns what MISO carried during its fourth byte.
    int frame4(int first, int second, int third = 0, int fourth = 0) {
        sendByte(first);
        sendByte(second);
        sendByte(third);
        return sendByte(fourth);
    }

    void enable() { frame(0xAC, 0x53); }
    void erase() { frame(0xAC, 0x04); }
    void writeLockBits(int second) { frame(0xAC, second); }
    void write(int address, int data) { frame((address >> 8) << 3 | 2, address & 0xFF, data); }
    int read(int address) { return frame((address >> 8) << 3 | 1, address & 0xFF); }

    bool misoHigh() { return device_.misoHigh(nowNs); }

private:
    void drive(IspLines lines) { device_.driveLines(lines, nowNs); }

    TargetDevice& device_;
};

inline FlashMemory memoryFilledWith(std::uint8_t value) {
    FlashMemory memory;
    memory.fill(value);
    return memory;
}

}  // namespace pelorin::testing
