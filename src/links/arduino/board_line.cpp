#include "links/arduino/board_line.h"

#include <array>

#include "links/arduino/firmware_codec.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

// Beyond the line time and the board's work: a loaded USB bus, a busy host.
constexpr auto answerPatience = 1s;
// A byte is ten bits on the line (8N1); the answer takes at most the largest answer's bytes.
constexpr int bitsPerByte = 10;
constexpr std::size_t largestAnswerBytes = 3 + firmware::largestAnswerBody + 1;

}  // namespace

std::chrono::nanoseconds BoardLine::lineTime(std::size_t bytes) const {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(bytes) * bitsPerByte *
                                    1'000'000'000LL / baudRate_);
}

void BoardLine::send(std::span<const std::uint8_t> body, std::chrono::nanoseconds work,
                     Taker take) {
    const std::vector<std::uint8_t> request = requestBytes(body);
    while (!due_.empty() && bytesInFlight_ + request.size() > firmware::requestWindow)
        receiveOldest();
    try {
        port_.write(request, Clock::now() + lineTime(request.size()) + answerPatience);
    } catch (const SerialFailure&) {
        throw Failure{Fault::lost, 0, {}};
    }
    due_.push_back({request.size(), work, std::move(take)});
    bytesInFlight_ += request.size();
}

// The oldest request has come to the board once everything before it has been answered; its
// answer follows after its work and the line time of both ways.
void BoardLine::receiveOldest() {
    const DueAnswer due = due_.front();
    const auto deadline =
        Clock::now() + lineTime(bytesInFlight_ + largestAnswerBytes) + due.work + answerPatience;
    for (;;) {
        const DecodedAnswer decoded = decodeAnswer(received_);
        if (decoded.result == DecodedAnswer::Result::garbled)
            throw Failure{Fault::garbled, 0, received_};
        if (decoded.result == DecodedAnswer::Result::whole) {
            received_.erase(received_.begin(), received_.begin() + decoded.consumed);
            due_.pop_front();
            bytesInFlight_ -= due.requestBytes;
            if (decoded.body[0] != firmware::statusOk)
                throw Failure{Fault::refused, decoded.body[0], {}};
            due.take(std::span(decoded.body).subspan(1));
            return;
        }
        if (!receiveMore(deadline)) throw Failure{Fault::silent, 0, {}};
    }
}

void BoardLine::receiveAll() {
    while (!due_.empty()) receiveOldest();
}

bool BoardLine::receiveMore(Clock::time_point deadline) {
    std::array<std::uint8_t, 256> bytes{};
    try {
        const std::size_t count = port_.read(bytes, deadline);
        received_.insert(received_.end(), bytes.begin(), bytes.begin() + count);
        return count > 0;
    } catch (const SerialFailure&) {
        throw Failure{Fault::lost, 0, {}};
    }
}

void BoardLine::dropTakers() {
    for (DueAnswer& due : due_) due.take = [](auto) {};
}

void BoardLine::forget() {
    due_.clear();
    received_.clear();
    bytesInFlight_ = 0;
    port_.discardInput();
}

}  // namespace pelorin
