#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "os/serial_port.h"

namespace pelorin {

// The STK500 version 1 bytes that the ArduinoISP sketch speaks (Atmel AVR061 and the sketch's
// source): every command ends with the end byte, every answer runs from INSYNC to OK.
namespace stk500 {
inline constexpr std::uint8_t endOfCommand = 0x20;  // Sync_CRC_EOP
inline constexpr std::uint8_t inSync = 0x14;
inline constexpr std::uint8_t ok = 0x10;
inline constexpr std::uint8_t getSync = 0x30;
inline constexpr std::uint8_t signOn = 0x31;  // the sketch answers "AVR ISP"
inline constexpr std::uint8_t getParameter = 0x41;
inline constexpr std::uint8_t setDevice = 0x42;
inline constexpr std::uint8_t enterProgramming = 0x50;
inline constexpr std::uint8_t leaveProgramming = 0x51;
inline constexpr std::uint8_t loadAddress = 0x55;  // a word address, low byte first
inline constexpr std::uint8_t universal = 0x56;
inline constexpr std::uint8_t programPage = 0x64;  // length high, low, memory, bytes
inline constexpr std::uint8_t readPage = 0x74;     // length high, low, memory
inline constexpr std::uint8_t readSignature = 0x75;
inline constexpr std::uint8_t flashMemory = 'F';
inline constexpr std::uint8_t hardwareVersion = 0x80;
inline constexpr std::uint8_t softwareMajor = 0x81;
inline constexpr std::uint8_t softwareMinor = 0x82;
}  // namespace stk500

// Commands to the sketch and their answers, in order, with commands sent ahead of the answers
// still to come. An answer is INSYNC, some bytes, OK; anything else is out of step. Every wait
// for an answer has a time limit.
class SketchLine {
public:
    using Clock = std::chrono::steady_clock;

    // What goes wrong while the line runs; the link turns it into its refusal.
    enum class Fault { lost, silent, outOfStep };
    struct Failure {
        Fault fault;
        std::vector<std::uint8_t> answer;  // what came where the answer was due
    };

    SketchLine(SerialPort& port, std::uint32_t baudRate);

    // Sends the command now; its answer carries answerBytes between INSYNC and OK, stored in
    // answer when given. The answer is taken by a later receive.
    void send(std::span<const std::uint8_t> command, int answerBytes,
              std::uint8_t* answer = nullptr);

    // Takes the oldest answer still due, waiting at most patience beyond the line time of what
    // is in flight; returns when it came.
    Clock::time_point receiveOldest(std::chrono::nanoseconds patience = answerPatience);
    // Takes every answer still due; returns when the last one came (now if none was due).
    Clock::time_point receiveAll();

    // Bytes sent whose answers have not come: the most that can wait in the sketch's buffer.
    int bytesInFlight() const { return bytesInFlight_; }
    bool answersDue() const { return !due_.empty(); }
    // How long a byte takes on the line: ten bits.
    std::chrono::nanoseconds byteTime() const { return byteTime_; }

    // After a fault: forgets what was due and what came.
    void forget();
    // The answers still due are taken, but stored nowhere.
    void dropAnswerPlaces();

    // The sketch's slowest command, entering programming mode, takes about 70 ms; a second
    // leaves room for a loaded USB bus.
    static constexpr std::chrono::nanoseconds answerPatience = std::chrono::seconds(1);

private:
    struct DueAnswer {
        int commandBytes;
        int answerBytes;
        std::uint8_t* answer;
    };

    // Reads until the received bytes hold count of them, or the deadline passes.
    bool receiveAtLeast(std::size_t count, Clock::time_point deadline);
    [[noreturn]] void outOfStep(std::size_t shownBytes);

    SerialPort& port_;
    std::chrono::nanoseconds byteTime_;
    std::deque<DueAnswer> due_;
    std::vector<std::uint8_t> received_;
    int bytesInFlight_ = 0;
};

}  // namespace pelorin
