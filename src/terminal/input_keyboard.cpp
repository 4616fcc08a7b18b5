#include "terminal/input_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "errors/numbered_error.h"
#include "os/stop_signals.h"

namespace pelorin {
namespace {

// A key pressed in the last moment before the drop should still be dropped.
constexpr int keysInFlightMilliseconds = 100;

InputTime now() {
    return std::chrono::duration_cast<InputTime>(
        std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

InputKeyboard::InputKeyboard(int descriptor, std::unique_ptr<KeyDecoder> decoder, bool interactive,
                             std::function<void()> whileWaiting)
    : descriptor_(descriptor),
      decoder_(std::move(decoder)),
      interactive_(interactive),
      whileWaiting_(std::move(whileWaiting)) {}

std::string InputKeyboard::pollKey() {
    signalsSeen_ = signalsSoFar();
    whileWaiting_();
    throwIfStopRequested();
    std::optional<std::string> key = decoder_->takeKey();
    if (!key) {
        readWaitingBytes();
        decoder_->expire(now());
        key = decoder_->takeKey();
    }
    if (key) return *key;
    if (ended_) throw NumberedError(ErrorNumber::inputPastEnd);
    return {};
}

std::string InputKeyboard::waitKey() {
    for (;;) {
        std::string key = pollKey();
        if (!key.empty()) return key;
        waitForInput();
    }
}

// The input is not read meanwhile: what is typed waits in the terminal's own buffer.
void InputKeyboard::pauseFor(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    for (;;) {
        const unsigned seen = signalsSoFar();
        whileWaiting_();
        throwIfStopRequested();
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= left.zero()) return;
        sleepUntilInputOrSignal(-1, left, seen);
    }
}

void InputKeyboard::discardWaiting() {
    poll(nullptr, 0, keysInFlightMilliseconds);
    while (readWaitingBytes()) {
    }
    decoder_->discard();
}

// Reads one buffer of what is waiting, without waiting; false when nothing was there.
bool InputKeyboard::readWaitingBytes() {
    if (ended_) return false;
    pollfd ready{descriptor_, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return false;
    unsigned char buffer[256];
    const ssize_t count = read(descriptor_, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if (count <= 0) {
        // The end of a pipe or file, or a terminal that has hung up: no key will come.
        ended_ = true;
        decoder_->finish();
        return false;
    }
    const InputTime arrival = now();
    for (ssize_t index = 0; index < count; ++index) decoder_->feed(buffer[index], arrival);
    return true;
}

// Sleeps until input arrives, a signal comes, or an open escape sequence is due. Input that
// has ended can bring nothing more; only a signal or the deadline can end the sleep then.
void InputKeyboard::waitForInput() {
    std::optional<InputTime> sleep;
    if (const auto due = decoder_->deadline()) sleep = std::max(*due - now(), InputTime{0});
    sleepUntilInputOrSignal(ended_ ? -1 : descriptor_, sleep, signalsSeen_);
}

}  // namespace pelorin
