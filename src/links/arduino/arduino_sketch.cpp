#include "links/arduino/arduino_sketch.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "links/arduino/arduino_refusals.h"
#include "platform/port_refusal.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

// An Uno's boot loader runs for a second or so after the reset that opening the port gives it
// (unless 10 uF hold RESET), and the sketch's setup flashes its LEDs for another half second
// before it reads the bytes that came meanwhile. Each try waits this long for the sync's
// answer; the tries go on for findingTime.
constexpr auto syncPatience = 500ms;
constexpr auto findingTime = 4s;
// The syncs of tries that timed out wait in the sketch's buffer until its setup is over, and
// are then answered back to back: once the line has been quiet this long, every late answer
// has come and is thrown away before the sync is confirmed. A line that keeps talking is given
// up after quietLimit.
constexpr auto quietTime = 50ms;
constexpr auto quietLimit = 1s;

constexpr std::array<std::uint8_t, 7> sketchSignOn{'A', 'V', 'R', ' ', 'I', 'S', 'P'};

// The set device command's 20 parameters (AVR061): device code, revision, programming type,
// parallel mode, polling, self-timed, lock bytes, fuse bytes, flash poll value (2), EEPROM
// poll value (2), page size (2), EEPROM size (2), flash size (4), high bytes first.
std::array<std::uint8_t, 22> setDeviceCommand(const SketchDevice& device) {
    const std::uint32_t flash = device.flashBytes;
    return {stk500::setDevice,
            device.deviceCode,
            0x00,
            0x00,
            0x01,
            0x00,
            0x01,
            0x01,
            0x00,
            0xFF,
            0xFF,
            0xFF,
            0xFF,
            0x00,
            0x00,
            0x00,
            0x00,
            static_cast<std::uint8_t>(flash >> 24),
            static_cast<std::uint8_t>(flash >> 16),
            static_cast<std::uint8_t>(flash >> 8),
            static_cast<std::uint8_t>(flash),
            stk500::endOfCommand};
}

bool answeredLikeABootLoader(const std::vector<std::uint8_t>& answer) {
    return answer == std::vector<std::uint8_t>{stk500::inSync, stk500::ok};
}

}  // namespace

ArduinoSketch::ArduinoSketch(std::string device, std::uint32_t baudRate, SketchDevice sketchDevice)
    : device_(std::move(device)), baudRate_(baudRate), sketchDevice_(sketchDevice) {}

// Another program that has the port open reads the sketch's answers before this one can, or
// holds the line: it is named before anything is sent, where the kernel shows it.
void ArduinoSketch::open() {
    serial_ = openArduinoSerial(device_, baudRate_);
    line_.emplace(*serial_, baudRate_);
    try {
        findSketch();
        readVersion();
        setDevice();
    } catch (const SketchLine::Failure& failure) {
        line_.reset();
        if (failure.fault == SketchLine::Fault::lost) throw lineLostRefusal(device_);
        throw foreignAnswerRefusal(device_, failure.answer);
    } catch (...) {
        line_.reset();
        throw;
    }
}

std::string ArduinoSketch::shownName() const {
    return "Arduino " + shownText(device_) + ", " + std::to_string(baudRate_) +
           " Baud, ArduinoISP " + std::to_string(version_.major) + "." +
           std::to_string(version_.minor);
}

void ArduinoSketch::command(std::span<const std::uint8_t> bytes, int answerBytes,
                            std::uint8_t* answer) {
    line_->receiveAll();
    line_->send(bytes, answerBytes, answer);
    line_->receiveAll();
}

void ArduinoSketch::findSketch() {
    const auto giveUp = SketchLine::Clock::now() + findingTime;
    while (SketchLine::Clock::now() < giveUp)
        if (trySync()) return;
    throw noSyncRefusal(device_, baudRate_);
}

// A sync answered twice, the second time after the late answers to earlier tries have come and
// been thrown away, then the sign-on: only the sketch answers it "AVR ISP". A boot loader at the
// same rate answers the sync too; a command without its end byte sends it on to the sketch (the
// sketch answers that NOSYNC, which the next try throws away).
bool ArduinoSketch::trySync() {
    static constexpr std::uint8_t sync[] = {stk500::getSync, stk500::endOfCommand};
    static constexpr std::uint8_t signOn[] = {stk500::signOn, stk500::endOfCommand};
    static constexpr std::uint8_t leaveBootLoader[] = {stk500::getSync, stk500::getSync};
    try {
        line_->forget();
        serial_->discardInput();
        line_->send(sync, 0);
        line_->receiveOldest(syncPatience);
        if (!waitUntilQuiet()) return false;
        line_->send(sync, 0);
        line_->receiveOldest(syncPatience);
    } catch (const SketchLine::Failure& failure) {
        if (failure.fault == SketchLine::Fault::lost) throw;
        return false;
    }
    std::array<std::uint8_t, sketchSignOn.size()> answer{};
    try {
        line_->send(signOn, static_cast<int>(answer.size()), answer.data());
        line_->receiveOldest(syncPatience);
    } catch (const SketchLine::Failure& failure) {
        if (failure.fault == SketchLine::Fault::lost || !answeredLikeABootLoader(failure.answer))
            throw;
        line_->forget();
        line_->send(leaveBootLoader, 0);
        return false;
    }
    if (answer != sketchSignOn) throw foreignAnswerRefusal(device_, answer);
    return true;
}

// Throws away what comes until the line has been quiet for quietTime.
bool ArduinoSketch::waitUntilQuiet() {
    const auto giveUp = SketchLine::Clock::now() + quietLimit;
    std::array<std::uint8_t, 64> late{};
    try {
        while (SketchLine::Clock::now() < giveUp) {
            if (serial_->read(late, SketchLine::Clock::now() + quietTime) == 0) {
                line_->forget();
                return true;
            }
        }
    } catch (const SerialFailure&) {
        throw SketchLine::Failure{SketchLine::Fault::lost, {}};
    }
    return false;
}

void ArduinoSketch::readVersion() {
    const auto ask = [this](std::uint8_t parameter, std::uint8_t& value) {
        const std::uint8_t query[] = {stk500::getParameter, parameter, stk500::endOfCommand};
        command(query, 1, &value);
    };
    ask(stk500::hardwareVersion, version_.hardware);
    ask(stk500::softwareMajor, version_.major);
    ask(stk500::softwareMinor, version_.minor);
}

void ArduinoSketch::setDevice() {
    command(setDeviceCommand(sketchDevice_));
}

}  // namespace pelorin
