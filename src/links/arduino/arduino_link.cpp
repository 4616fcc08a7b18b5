#include "links/arduino/arduino_link.h"

#include <array>
#include <stdexcept>

#include "links/arduino/arduino_refusals.h"
#include "links/arduino/sketch_pacing.h"
#include "os/stop_signals.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

// An Uno's boot loader runs for a second or two after the reset that opening the port gives it
// (unless 10 uF hold RESET); the sketch's own start flashes its LEDs for another half second.
// Each try waits this long for the sync's answer; the tries go on for findingTime.
constexpr auto syncPatience = 500ms;
constexpr auto findingTime = 4s;
// A late answer to a try that timed out comes within this time once the sketch runs; it is
// thrown away before the sync is confirmed.
constexpr auto lateAnswerTime = 50ms;

// Commands sent ahead of their answers take at most this many bytes: six universal
// instructions, little more than half the sketch's 64-byte receive buffer. Answered commands
// have left the buffer, so it never holds more than is in flight.
constexpr int windowBytes = 36;

constexpr std::array<std::uint8_t, 7> sketchSignOn{'A', 'V', 'R', ' ', 'I', 'S', 'P'};

// A frame's value as the bit-banged links send it: 256 and above as eight 0 bits.
std::uint8_t frameByte(std::int16_t value) {
    if (value < 0) return static_cast<std::uint8_t>(value + 256);
    return value < 256 ? static_cast<std::uint8_t>(value) : 0;
}

SerialPort openSerialPort(const std::string& device, std::uint32_t baudRate) {
    try {
        return SerialPort(device, baudRate);
    } catch (const SerialFailure& failure) {
        throw serialOpenRefusal(device, failure, serialDevicesIn("/dev"));
    }
}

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

}  // namespace

ArduinoLink::ArduinoLink(const std::string& device, std::uint32_t baudRate,
                         SketchDevice sketchDevice)
    : device_(device),
      baudRate_(baudRate),
      sketchDevice_(sketchDevice),
      port_(openSerialPort(device, baudRate)),
      line_(port_, baudRate) {
    findSketch();
    readVersion();
    setDevice();
    opened_ = true;
}

ArduinoLink::~ArduinoLink() {
    try {
        releaseTarget();
    } catch (...) {
        // The run is over already; what went wrong was reported where it happened.
    }
}

void ArduinoLink::findSketch() {
    const auto giveUp = SketchLine::Clock::now() + findingTime;
    while (SketchLine::Clock::now() < giveUp)
        if (trySync()) return;
    throw noSyncRefusal(device_, baudRate_);
}

// A sync answered twice, the second time after a late answer had time to come and was thrown
// away, then the sign-on: only the sketch answers it "AVR ISP". A boot loader at the same rate
// answers the sync too; a command without its end byte sends it on to the sketch (the sketch
// answers it NOSYNC, which the next try throws away).
bool ArduinoLink::trySync() {
    static constexpr std::uint8_t sync[] = {stk500::getSync, stk500::endOfCommand};
    static constexpr std::uint8_t signOn[] = {stk500::signOn, stk500::endOfCommand};
    static constexpr std::uint8_t leaveBootLoader[] = {stk500::getSync, stk500::getSync};
    try {
        line_.forget();
        port_.discardInput();
        line_.send(sync, 0);
        line_.receiveOldest(syncPatience);
        sleepUntilOrStopped(SketchLine::Clock::now() + lateAnswerTime);
        port_.discardInput();
        line_.send(sync, 0);
        line_.receiveOldest(syncPatience);
    } catch (const SketchLine::Failure& failure) {
        if (failure.fault == SketchLine::Fault::lost) throw lineLostRefusal(device_);
        return false;
    }
    std::array<std::uint8_t, sketchSignOn.size()> answer{};
    try {
        line_.send(signOn, static_cast<int>(answer.size()), answer.data());
        line_.receiveOldest(syncPatience);
    } catch (const SketchLine::Failure& failure) {
        if (failure.fault == SketchLine::Fault::lost) throw lineLostRefusal(device_);
        const std::uint8_t bootLoaderAnswer[] = {stk500::inSync, stk500::ok};
        if (!std::equal(failure.answer.begin(), failure.answer.end(), bootLoaderAnswer,
                        bootLoaderAnswer + 2) ||
            failure.answer.size() != 2)
            throw foreignAnswerRefusal(device_, failure.answer);
        line_.forget();
        line_.send(leaveBootLoader, 0);
        return false;
    }
    if (answer != sketchSignOn) throw foreignAnswerRefusal(device_, answer);
    return true;
}

void ArduinoLink::readVersion() {
    const auto ask = [this](std::uint8_t parameter, std::uint8_t& value) {
        const std::uint8_t query[] = {stk500::getParameter, parameter, stk500::endOfCommand};
        command(query, 1, &value);
    };
    ask(stk500::hardwareVersion, version_.hardware);
    ask(stk500::softwareMajor, version_.major);
    ask(stk500::softwareMinor, version_.minor);
}

void ArduinoLink::setDevice() {
    command(setDeviceCommand(sketchDevice_));
}

// The sketch pulses RST (asserted, 20 ms, 100 us released, asserted again), waits 50 ms and
// sends Programming Enable itself, ignoring the echo; the device commands send it once more
// and look at it. Entering again while in programming mode would give no pulse.
void ArduinoLink::enterProgramming() {
    if (inProgramming_) leaveProgramming();
    static constexpr std::uint8_t enter[] = {stk500::enterProgramming, stk500::endOfCommand};
    command(enter);
    inProgramming_ = true;
}

void ArduinoLink::exchange(std::span<FrameExchange> frames) {
    // A universal instruction outside programming mode would hang the sketch for good.
    if (!inProgramming_) throw std::logic_error("frame outside programming mode");
    try {
        for (std::size_t index = 0; index < frames.size(); ++index) {
            const FrameExchange& frame = frames[index];
            sendFrame(frame);
            const auto wait = std::chrono::nanoseconds(
                static_cast<std::int64_t>(frame.waitAfterUnits * 10'000.0f));
            const WaitPacing pacing = paceWait(line_.byteTime(), wait);
            // After the batch's last frame the answers are taken anyway: holding back is free.
            if (pacing.holdBack || (wait.count() > 0 && index + 1 == frames.size()))
                holdUntil_ = line_.receiveAll() + wait;
            else
                sendFillers(pacing.fillerBytes);
        }
        line_.receiveAll();
    } catch (const SketchLine::Failure& failure) {
        fail(failure);
    }
}

void ArduinoLink::sendFrame(const FrameExchange& frame) {
    if (frame.sent.size() != 4 || frame.answer.size() > 1)
        throw std::logic_error("the sketch takes 4-byte frames with a 1-byte answer");
    if (holdUntil_) {
        sleepUntilOrStopped(*holdUntil_);
        holdUntil_.reset();
    }
    const std::uint8_t instruction[] = {stk500::universal,        frameByte(frame.sent[0]),
                                        frameByte(frame.sent[1]), frameByte(frame.sent[2]),
                                        frameByte(frame.sent[3]), stk500::endOfCommand};
    makeRoom(sizeof instruction);
    line_.send(instruction, 1, frame.answer.empty() ? nullptr : frame.answer.data());
}

void ArduinoLink::sendFillers(int fillerBytes) {
    for (const std::vector<std::uint8_t>& filler : fillerCommands(fillerBytes)) {
        makeRoom(static_cast<int>(filler.size()));
        line_.send(filler, answerBytesOf(filler));
    }
}

void ArduinoLink::makeRoom(int commandBytes) {
    while (line_.answersDue() && line_.bytesInFlight() + commandBytes > windowBytes)
        line_.receiveOldest();
}

// One command and its answer, nothing else in flight.
void ArduinoLink::command(std::span<const std::uint8_t> bytes, int answerBytes,
                          std::uint8_t* answer) {
    try {
        line_.receiveAll();
        line_.send(bytes, answerBytes, answer);
        line_.receiveAll();
    } catch (const SketchLine::Failure& failure) {
        fail(failure);
    }
}

void ArduinoLink::releaseTarget() {
    if (!inProgramming_ || lost_) return;
    if (outOfStep_) {
        leaveAfterOutOfStep();
        return;
    }
    try {
        line_.receiveAll();
    } catch (const SketchLine::Failure& failure) {
        fail(failure);
    }
    leaveProgramming();
}

void ArduinoLink::leaveProgramming() {
    static constexpr std::uint8_t leave[] = {stk500::leaveProgramming, stk500::endOfCommand};
    command(leave);
    inProgramming_ = false;
}

// The sketch may be inside a command: five end bytes complete any universal instruction as a
// read of code memory (20 20 20 20) and are otherwise answered NOSYNC; then the leave command.
// Its answer is waited for, but whatever comes is taken.
void ArduinoLink::leaveAfterOutOfStep() {
    static constexpr std::uint8_t resyncAndLeave[] = {
        stk500::endOfCommand, stk500::endOfCommand,     stk500::endOfCommand, stk500::endOfCommand,
        stk500::endOfCommand, stk500::leaveProgramming, stk500::endOfCommand};
    inProgramming_ = false;
    line_.forget();
    port_.discardInput();
    const auto deadline = SketchLine::Clock::now() + syncPatience;
    try {
        port_.write(resyncAndLeave, deadline);
        std::array<std::uint8_t, 64> answers{};
        std::uint8_t last[2] = {0, 0};
        while (!(last[0] == stk500::inSync && last[1] == stk500::ok)) {
            const std::size_t got = port_.read(answers, deadline);
            if (got == 0) return;
            last[0] = got >= 2 ? answers[got - 2] : last[1];
            last[1] = answers[got - 1];
        }
    } catch (const SerialFailure&) {
        lost_ = true;
    }
}

void ArduinoLink::fail(const SketchLine::Failure& failure) {
    if (!opened_ && failure.fault != SketchLine::Fault::lost)
        throw foreignAnswerRefusal(device_, failure.answer);
    switch (failure.fault) {
        case SketchLine::Fault::lost: lost_ = true; throw lineLostRefusal(device_);
        case SketchLine::Fault::silent: outOfStep_ = true; throw silentSketchRefusal(device_);
        case SketchLine::Fault::outOfStep:
            outOfStep_ = true;
            throw outOfStepRefusal(failure.answer);
    }
    throw std::logic_error("unknown line fault");
}

}  // namespace pelorin
