#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "fakes/fake_port.h"
#include "platform/clock.h"

namespace pelorin::testing {

inline constexpr std::uint16_t dataRegister = 0x378;
inline constexpr std::uint16_t statusRegister = 0x379;

// The bytes a device would have clocked in from the data register writes: MOSI (bit 0) taken
// at every rising edge of SCK (bit 3) while RST (bit 2) is high, most significant bit first.
inline std::vector<int> bytesClockedIn(const std::vector<std::uint8_t>& writes) {
    std::vector<int> bytes;
    bool clockWasHigh = false;
    int bits = 0;
    int byte = 0;
    for (std::uint8_t value : writes) {
        const bool clockHigh = (value & 8) != 0;
        if (clockHigh && !clockWasHigh && (value & 4) != 0) {
            byte = byte * 2 + (value & 1);
            if (++bits == 8) {
                bytes.push_back(byte);
                bits = 0;
                byte = 0;
            }
        }
        clockWasHigh = clockHigh;
    }
    return bytes;
}

// The status bytes that make the link receive a byte: bit 7 of the status is the device's
// data line inverted.
inline std::vector<std::uint8_t> statusBytesFor(int byte) {
    std::vector<std::uint8_t> status;
    for (int bit = 7; bit >= 0; --bit) status.push_back((byte >> bit & 1) != 0 ? 0x00 : 0x80);
    return status;
}

// A clock that notes, for every reading, how many port accesses had been made before it, so a
// test sees the waits between the writes. Each reading of the time of day advances it by step
// seconds; at midnight it falls back to 0 as the time of day does. The steady clock, which
// the link's phases are timed by, is a clock of its own that advances steadyStepNs a reading.
class AccessCountingClock : public Clock {
public:
    explicit AccessCountingClock(const RecordingPort& port, double step = 0.0, double start = 0.0)
        : now(start), port_(port), step_(step) {}

    float clockSeconds() override {
        accessesBeforeReading.push_back(port_.accesses.size());
        now = std::fmod(now + step_, 86400.0);
        return static_cast<float>(now);
    }
    std::uint64_t steadyNanoseconds() override {
        steadyNs += steadyStepNs;
        lastSteadyReadingBefore[port_.accesses.size()] = steadyNs;
        return steadyNs;
    }
    double runningSeconds() override { return 0.0; }
    WallTime wallTime() override { return {}; }

    // How many time-of-day readings came after access number index (counting from 0) and
    // before the next.
    int readingsAfterAccess(std::size_t index) const {
        int readings = 0;
        for (std::size_t before : accessesBeforeReading) readings += before == index + 1 ? 1 : 0;
        return readings;
    }

    // The steady time from the edge of access first to that of access later: each edge is
    // the reading the link takes just before it.
    std::uint64_t nanosecondsBetween(std::size_t first, std::size_t later) const {
        return lastSteadyReadingBefore.at(later) - lastSteadyReadingBefore.at(first);
    }

    std::vector<std::size_t> accessesBeforeReading;
    std::map<std::size_t, std::uint64_t> lastSteadyReadingBefore;
    double now;
    std::uint64_t steadyNs = 0;
    std::uint64_t steadyStepNs = 1000;

private:
    const RecordingPort& port_;
    double step_;
};

}  // namespace pelorin::testing
