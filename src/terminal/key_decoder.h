#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace pelorin {

// A moment on a monotonic clock; only differences matter.
using InputTime = std::chrono::milliseconds;

// Turns the bytes read from standard input into keys, in the form of platform/keyboard.h.
// Pure: the time of each byte is given, so timing is tested without a clock.
class KeyDecoder {
public:
    virtual ~KeyDecoder() = default;

    virtual void feed(std::uint8_t byte, InputTime now) = 0;

    // Completes what has waited long enough for the rest of its sequence.
    virtual void expire(InputTime now) = 0;

    // When expire() could next complete a key; empty while no sequence is open.
    virtual std::optional<InputTime> deadline() const = 0;

    // The input has ended: a sequence still open is completed if it can be, else dropped.
    virtual void finish() = 0;

    // Drops every key and any open sequence.
    virtual void discard() { keys_.clear(); }

    std::optional<std::string> takeKey();

protected:
    void deliver(std::string key) { keys_.push_back(std::move(key)); }

private:
    std::deque<std::string> keys_;
};

// The keys of a terminal in raw mode: UTF-8 characters become code page 437 (those it lacks are
// dropped), the escape sequences of xterm, VT100 and the Linux console become extended keys,
// Backspace (127 or 8) is 8, and ESC is the Esc key when nothing follows within escapeWait.
class TerminalKeyDecoder : public KeyDecoder {
public:
    // Long enough for a sequence split over a slow link, short enough not to be noticed.
    static constexpr InputTime escapeWait{100};

    void feed(std::uint8_t byte, InputTime now) override;
    void expire(InputTime now) override;
    std::optional<InputTime> deadline() const override;
    void finish() override;
    void discard() override;

private:
    enum class State { ground, escape, controlSequence, singleShift, linuxFunctionKey, utf8 };

    void feedGround(std::uint8_t byte, InputTime now);
    void feedEscape(std::uint8_t byte, InputTime now);
    void feedControlSequence(std::uint8_t byte, InputTime now);
    void feedUtf8(std::uint8_t byte, InputTime now);
    void startUtf8(char32_t leadBits, int continuationBytes);
    void deliverExtended(std::optional<std::uint8_t> scanCode);

    State state_ = State::ground;
    InputTime escapeTime_{};
    std::string parameters_;
    bool sequenceTooLong_ = false;
    char32_t codePoint_ = 0;
    int continuationBytesLeft_ = 0;
};

// The bytes of a pipe or file: each byte is a key, and LF, CR or CR LF is one Enter (13).
class PipedKeyDecoder : public KeyDecoder {
public:
    void feed(std::uint8_t byte, InputTime now) override;
    void expire(InputTime) override {}
    std::optional<InputTime> deadline() const override { return std::nullopt; }
    void finish() override {}
    void discard() override;

private:
    bool afterCarriageReturn_ = false;
};

}  // namespace pelorin
