#include "links/arduino/own_firmware.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "links/arduino/arduino_refusals.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Optiboot waits about a second after the reset for an upload before it starts the firmware;
// the fallback rate is tried for a shorter time after that, the firmware having switched to
// it at the first framing error.
constexpr auto fastRateTime = 2s;
constexpr auto fallbackRateTime = 500ms;
constexpr auto tryInterval = 100ms;

// The sketch's answers to bytes that are no command of its.
constexpr std::uint8_t sketchNoSync = 0x15;
constexpr std::uint8_t sketchUnknown = 0x12;

// The firmware answers every version request it took, and a slow start may have let more than
// one reach it: their answers come within milliseconds of the first. The line is then quiet.
constexpr auto quietTime = 50ms;
constexpr auto quietLimit = 1s;

enum class Heard { nothing, ownFirmware, sketch };

// Throws away the answers to the other tries, so that the next answer is the next request's.
void waitUntilQuiet(SerialPort& port) {
    std::array<std::uint8_t, 64> late{};
    const auto giveUp = Clock::now() + quietLimit;
    while (Clock::now() < giveUp && port.read(late, Clock::now() + quietTime) > 0) {
    }
}

bool onlySketchAnswers(const std::vector<std::uint8_t>& received) {
    return !received.empty() && std::all_of(received.begin(), received.end(), [](auto byte) {
        return byte == sketchNoSync || byte == sketchUnknown;
    });
}

// One request and what comes until the next try.
Heard tryOnce(SerialPort& port, std::vector<std::uint8_t>& received,
              std::optional<FirmwareVersion>& version) {
    const auto nextTry = Clock::now() + tryInterval;
    port.write(versionRequest(), nextTry);
    std::array<std::uint8_t, 64> bytes{};
    while (Clock::now() < nextTry) {
        const std::size_t count = port.read(bytes, nextTry);
        received.insert(received.end(), bytes.begin(), bytes.begin() + count);
        const DecodedAnswer decoded = decodeAnswer(received);
        if (decoded.result == DecodedAnswer::Result::whole) {
            version = versionOfAnswer(decoded.body);
            if (version) return Heard::ownFirmware;
        }
        if (onlySketchAnswers(received)) return Heard::sketch;
        if (decoded.result != DecodedAnswer::Result::incomplete) received.clear();
    }
    return Heard::nothing;
}

}  // namespace

std::optional<FoundFirmware> findOwnFirmware(const std::string& device) {
    struct Rate {
        std::uint32_t baudRate;
        Clock::duration time;
    };
    for (const Rate rate : {Rate{firmware::fastBaudRate, fastRateTime},
                            Rate{firmware::fallbackBaudRate, fallbackRateTime}}) {
        std::unique_ptr<SerialPort> port = openArduinoSerial(device, rate.baudRate);
        port->discardInput();
        std::vector<std::uint8_t> received;
        std::optional<FirmwareVersion> version;
        const auto giveUp = Clock::now() + rate.time;
        try {
            while (Clock::now() < giveUp) {
                const Heard heard = tryOnce(*port, received, version);
                if (heard == Heard::sketch) return std::nullopt;
                if (heard == Heard::ownFirmware) {
                    waitUntilQuiet(*port);
                    return FoundFirmware{std::move(port), rate.baudRate, *version};
                }
            }
        } catch (const SerialFailure&) {
            throw lineLostRefusal(device);
        }
    }
    return std::nullopt;
}

}  // namespace pelorin
