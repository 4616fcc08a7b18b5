#include "links/arduino/sketch_line.h"

#include <algorithm>
#include <cerrno>

namespace pelorin {

SketchLine::SketchLine(SerialPort& port, std::uint32_t baudRate)
    : port_(port), byteTime_(std::chrono::nanoseconds(10'000'000'000LL / baudRate)) {}

void SketchLine::send(std::span<const std::uint8_t> command, int answerBytes,
                      std::uint8_t* answer) {
    // The line takes the bytes at its rate; one that takes none for the patience is stuck.
    try {
        port_.write(command, Clock::now() + answerPatience + byteTime_ * command.size());
    } catch (const SerialFailure& failure) {
        throw Failure{failure.errorNumber == EAGAIN ? Fault::silent : Fault::lost, {}};
    }
    due_.push_back({static_cast<int>(command.size()), answerBytes, answer});
    bytesInFlight_ += static_cast<int>(command.size());
}

SketchLine::Clock::time_point SketchLine::receiveOldest(std::chrono::nanoseconds patience) {
    const DueAnswer due = due_.front();
    const std::size_t length = static_cast<std::size_t>(due.answerBytes) + 2;
    const auto deadline = Clock::now() + patience + byteTime_ * (bytesInFlight_ + length);
    // INSYNC is looked at as soon as it comes, so that NOSYNC or UNKNOWN end the run at once.
    if (!receiveAtLeast(1, deadline)) throw Failure{Fault::silent, {}};
    if (received_[0] != stk500::inSync) outOfStep(1);
    if (!receiveAtLeast(length, deadline)) throw Failure{Fault::silent, received_};
    if (received_[length - 1] != stk500::ok) outOfStep(length);
    const auto cameAt = Clock::now();
    if (due.answer) std::copy_n(received_.begin() + 1, due.answerBytes, due.answer);
    received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(length));
    bytesInFlight_ -= due.commandBytes;
    due_.pop_front();
    return cameAt;
}

SketchLine::Clock::time_point SketchLine::receiveAll() {
    auto lastCameAt = Clock::now();
    while (!due_.empty()) lastCameAt = receiveOldest();
    return lastCameAt;
}

void SketchLine::dropAnswerPlaces() {
    for (DueAnswer& due : due_) due.answer = nullptr;
}

void SketchLine::forget() {
    due_.clear();
    received_.clear();
    bytesInFlight_ = 0;
}

bool SketchLine::receiveAtLeast(std::size_t count, Clock::time_point deadline) {
    std::uint8_t chunk[64];
    while (received_.size() < count) {
        std::size_t got = 0;
        try {
            got = port_.read(chunk, deadline);
        } catch (const SerialFailure&) {
            throw Failure{Fault::lost, received_};
        }
        if (got == 0) return false;
        received_.insert(received_.end(), chunk, chunk + got);
    }
    return true;
}

void SketchLine::outOfStep(std::size_t shownBytes) {
    throw Failure{Fault::outOfStep,
                  {received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(shownBytes)}};
}

}  // namespace pelorin
