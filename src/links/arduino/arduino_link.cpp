#include "links/arduino/arduino_link.h"

#include <algorithm>
#include <array>
#include <span>
#include <stdexcept>

#include "links/arduino/arduino_refusals.h"
#include "links/arduino/sketch_pacing.h"
#include "os/stop_signals.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

// Commands sent ahead of their answers take at most this many bytes: six universal
// instructions, little more than half the sketch's 64-byte receive buffer. Answered commands
// have left the buffer, so it never holds more than is in flight.
constexpr int windowBytes = 36;
constexpr int universalBytes = 6;

// How long the way out after a fault waits for the sketch's answer.
constexpr auto leavingPatience = 500ms;

// The four bytes of the sketch's universal instruction: those sent, then 0 bits while the
// answer comes. The copy stops at the array's end, so it is in bounds whatever the frame.
std::array<std::uint8_t, 4> universalFrameBytes(std::span<const std::uint8_t> sent) {
    std::array<std::uint8_t, 4> bytes{};
    for (std::size_t index = 0; index < bytes.size() && index < sent.size(); ++index)
        bytes[index] = sent[index];
    return bytes;
}

// The sketch's page read (74h, from the word address that 55h set) sends for each address the
// AVR's two reads of a program word: 20h, the address, 00 (the 8051 parts' Read Code Byte),
// then 28h, the address, 00 (their Read Signature, which reads nothing and harms nothing). Of
// 2n bytes it answers, every other one is a code byte: 2 bytes back on the line a code byte, in
// place of a universal instruction's 6 out and 3 back. 256 code bytes a command keep its
// answer within what the line's patience allows at 19200 baud.
constexpr std::uint8_t readCodeByte = 0x20;
constexpr std::size_t pageReadCodeBytes = 256;

// Whether the block's frames are exactly what the page read sends: Read Code Byte for each
// address from the first on, one answer byte each.
bool sentByThePageRead(const ReadBlock& block) {
    if (block.answerBytesEach != 1 || block.frames.size() != block.bytes.size()) return false;
    for (std::size_t index = 0; index < block.frames.size(); ++index) {
        const auto address = static_cast<std::uint16_t>(block.firstAddress + index);
        const FrameBytes expected{{readCodeByte, static_cast<std::uint8_t>(address >> 8),
                                   static_cast<std::uint8_t>(address), 0},
                                  3};
        if (block.frames[index] != expected) return false;
    }
    return true;
}

}  // namespace

ArduinoLink::~ArduinoLink() {
    try {
        releaseTarget();
    } catch (...) {
        // The run is over already; what went wrong was reported where it happened.
    }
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

// A line fault ends the run with its refusal. A stop signal unwinds past the commands whose
// answers are still due: the way out takes them, but the places they were meant for are gone.
template <typename Commands>
void ArduinoLink::onTheLine(Commands commands) {
    SketchLine& line = sketch_.line();
    try {
        commands(line);
    } catch (const SketchLine::Failure& failure) {
        line.dropAnswerPlaces();
        fail(failure);
    } catch (...) {
        line.dropAnswerPlaces();
        throw;
    }
}

void ArduinoLink::exchange(std::span<FrameExchange> frames) {
    // A universal instruction outside programming mode would hang the sketch for good.
    if (!inProgramming_) throw std::logic_error("frame outside programming mode");
    onTheLine([this, frames](SketchLine& line) {
        for (std::size_t index = 0; index < frames.size(); ++index) {
            const FrameExchange& frame = frames[index];
            sendFrame(frame);
            const auto wait = std::chrono::nanoseconds(
                static_cast<std::int64_t>(frame.waitAfterUnits * 10'000.0f));
            const WaitPacing pacing = paceWait(line.byteTime(), wait);
            // After the batch's last frame the answers are taken anyway: holding back is free.
            if (pacing.holdBack || (wait.count() > 0 && index + 1 == frames.size()))
                holdUntil_ = line.receiveAll() + wait;
            else
                sendFillers(pacing.fillerBytes);
        }
        line.receiveAll();
    });
}

void ArduinoLink::readBlock(const ReadBlock& block) {
    if (sentByThePageRead(block)) {
        readPages(block.firstAddress, block.bytes);
        return;
    }
    std::vector<FrameExchange> frames = framesOf(block);
    exchange(frames);
}

void ArduinoLink::readPages(std::uint16_t firstAddress, std::span<std::uint8_t> bytes) {
    if (!inProgramming_) throw std::logic_error("page read outside programming mode");
    std::vector<std::uint8_t> answer(2 * pageReadCodeBytes);
    onTheLine([this, firstAddress, bytes, &answer](SketchLine& line) {
        line.receiveAll();
        holdUntilDue();
        for (std::size_t done = 0; done < bytes.size(); done += pageReadCodeBytes) {
            const std::size_t count = std::min(pageReadCodeBytes, bytes.size() - done);
            const auto address = static_cast<std::uint16_t>(firstAddress + done);
            const auto length = static_cast<std::uint16_t>(2 * count);
            const std::uint8_t load[] = {stk500::loadAddress, static_cast<std::uint8_t>(address),
                                         static_cast<std::uint8_t>(address >> 8),
                                         stk500::endOfCommand};
            const std::uint8_t read[] = {stk500::readPage, static_cast<std::uint8_t>(length >> 8),
                                         static_cast<std::uint8_t>(length), stk500::flashMemory,
                                         stk500::endOfCommand};
            line.send(load, 0);
            line.send(read, length, answer.data());
            line.receiveAll();
            for (std::size_t index = 0; index < count; ++index)
                bytes[done + index] = answer[2 * index];
        }
    });
}

void ArduinoLink::holdUntilDue() {
    if (!holdUntil_) return;
    sleepUntilOrStopped(*holdUntil_);
    holdUntil_.reset();
}

// The bytes sent, then 0 bits while the answer comes: four bytes in all, the answer at most the
// last of them.
void ArduinoLink::sendFrame(const FrameExchange& frame) {
    if (frame.sent.size() + frame.answer.size() != 4 || frame.answer.size() > 1)
        throw std::logic_error("the sketch takes 4-byte frames with at most a 1-byte answer");
    holdUntilDue();
    const std::array<std::uint8_t, 4> bytes = universalFrameBytes(frame.sent);
    const std::array<std::uint8_t, universalBytes> instruction = {
        stk500::universal, bytes[0], bytes[1], bytes[2], bytes[3], stk500::endOfCommand};
    makeRoom(universalBytes);
    sketch_.line().send(instruction, 1, frame.answer.empty() ? nullptr : frame.answer.data());
}

void ArduinoLink::sendFillers(int fillerBytes) {
    for (const std::vector<std::uint8_t>& filler : fillerCommands(fillerBytes)) {
        makeRoom(static_cast<int>(filler.size()));
        sketch_.line().send(filler, answerBytesOf(filler));
    }
}

void ArduinoLink::makeRoom(int commandBytes) {
    SketchLine& line = sketch_.line();
    while (line.answersDue() && line.bytesInFlight() + commandBytes > windowBytes)
        line.receiveOldest();
}

void ArduinoLink::command(std::span<const std::uint8_t> bytes) {
    try {
        sketch_.command(bytes);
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
    SerialPort& serial = sketch_.serial();
    sketch_.line().forget();
    serial.discardInput();
    const auto deadline = SketchLine::Clock::now() + leavingPatience;
    try {
        serial.write(resyncAndLeave, deadline);
        std::array<std::uint8_t, 64> answers{};
        std::uint8_t last[2] = {0, 0};
        while (!(last[0] == stk500::inSync && last[1] == stk500::ok)) {
            const std::size_t got = serial.read(answers, deadline);
            if (got == 0) return;
            last[0] = got >= 2 ? answers[got - 2] : last[1];
            last[1] = answers[got - 1];
        }
    } catch (const SerialFailure&) {
        lost_ = true;
    }
}

void ArduinoLink::fail(const SketchLine::Failure& failure) {
    switch (failure.fault) {
        case SketchLine::Fault::lost: lost_ = true; throw lineLostRefusal(sketch_.device());
        case SketchLine::Fault::silent:
            outOfStep_ = true;
            throw silentSketchRefusal(sketch_.device());
        case SketchLine::Fault::outOfStep:
            outOfStep_ = true;
            throw outOfStepRefusal(failure.answer);
    }
    throw std::logic_error("unknown line fault");
}

}  // namespace pelorin
