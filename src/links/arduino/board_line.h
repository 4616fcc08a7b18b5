#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "os/serial_port.h"

namespace pelorin {

// Requests to pelorin's own firmware and their answers, in order, with requests sent ahead of
// the answers still to come as far as the board keeps them (firmware::requestWindow). Every
// wait for an answer has a time limit: the line time, the work the request asks of the board,
// and a second for a loaded USB bus.
class BoardLine {
public:
    using Clock = std::chrono::steady_clock;
    // What an answer with status OK carries after its status byte.
    using Taker = std::function<void(std::span<const std::uint8_t>)>;

    // What goes wrong while the line runs; the link turns it into its refusal.
    enum class Fault {
        lost,     // the device went away
        silent,   // no answer in time
        garbled,  // an answer whose start, length or check is wrong
        refused,  // the board answered a status other than OK
    };
    struct Failure {
        Fault fault;
        std::uint8_t status = 0;           // for refused
        std::vector<std::uint8_t> answer;  // what came, for garbled
    };

    BoardLine(SerialPort& port, std::uint32_t baudRate) : port_(port), baudRate_(baudRate) {}

    // Sends the request (its body); the board needs up to work for it. Its answer goes to take
    // once a later receive takes it.
    void send(std::span<const std::uint8_t> body, std::chrono::nanoseconds work, Taker take);
    void receiveOldest();
    void receiveAll();
    bool answersDue() const { return !due_.empty(); }

    // After a fault: forgets what was due and what came, and what waits on the line.
    void forget();
    // The answers still due are taken, but given to no one.
    void dropTakers();

    std::uint32_t baudRate() const { return baudRate_; }

private:
    struct DueAnswer {
        std::size_t requestBytes;
        std::chrono::nanoseconds work;
        Taker take;
    };

    std::chrono::nanoseconds lineTime(std::size_t bytes) const;
    bool receiveMore(Clock::time_point deadline);

    SerialPort& port_;
    std::uint32_t baudRate_;
    std::deque<DueAnswer> due_;
    std::vector<std::uint8_t> received_;
    std::size_t bytesInFlight_ = 0;
};

}  // namespace pelorin
