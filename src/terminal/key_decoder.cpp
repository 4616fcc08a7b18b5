#include "terminal/key_decoder.h"

#include <cstdlib>

#include "util/cp437.h"

namespace pelorin {
namespace {

constexpr std::uint8_t escape = 0x1B;
constexpr std::uint8_t carriageReturn = 13;
constexpr std::uint8_t lineFeed = 10;
constexpr std::uint8_t backspace = 8;
constexpr std::uint8_t rubout = 127;
constexpr std::size_t longestParameters = 16;

// PC scan codes of the extended keys.
constexpr std::uint8_t up = 0x48, down = 0x50, left = 0x4B, right = 0x4D, home = 0x47, end = 0x4F,
                       insert = 0x52, del = 0x53, pageUp = 0x49, pageDown = 0x51, f1 = 0x3B,
                       f6 = 0x40, f11 = 0x85, f12 = 0x86;

// The final letter of "ESC [ ... letter" and of "ESC O letter".
std::optional<std::uint8_t> scanCodeOfLetter(std::uint8_t letter) {
    switch (letter) {
        case 'A': return up;
        case 'B': return down;
        case 'C': return right;
        case 'D': return left;
        case 'H': return home;
        case 'F': return end;
        case 'P':
        case 'Q':
        case 'R':
        case 'S': return static_cast<std::uint8_t>(f1 + letter - 'P');
        default: return std::nullopt;
    }
}

// The number of "ESC [ number ~" (VT220 editing keys and function keys).
std::optional<std::uint8_t> scanCodeOfTilde(int number) {
    switch (number) {
        case 1:
        case 7: return home;
        case 2: return insert;
        case 3: return del;
        case 4:
        case 8: return end;
        case 5: return pageUp;
        case 6: return pageDown;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return static_cast<std::uint8_t>(f1 + number - 11);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return static_cast<std::uint8_t>(f6 + number - 17);
        case 23: return f11;
        case 24: return f12;
        default: return std::nullopt;
    }
}

bool isContinuationByte(std::uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

std::optional<std::string> KeyDecoder::takeKey() {
    if (keys_.empty()) return std::nullopt;
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

void TerminalKeyDecoder::feed(std::uint8_t byte, InputTime now) {
    expire(now);
    switch (state_) {
        case State::ground: feedGround(byte, now); break;
        case State::escape: feedEscape(byte, now); break;
        case State::controlSequence: feedControlSequence(byte, now); break;
        case State::singleShift:
            state_ = State::ground;
            deliverExtended(scanCodeOfLetter(byte));
            break;
        case State::linuxFunctionKey:
            state_ = State::ground;
            if (byte >= 'A' && byte <= 'E') deliverExtended(f1 + (byte - 'A'));
            break;
        case State::utf8: feedUtf8(byte, now); break;
    }
}

void TerminalKeyDecoder::feedGround(std::uint8_t byte, InputTime now) {
    if (byte == escape) {
        state_ = State::escape;
        escapeTime_ = now;
    } else if (byte == rubout || byte == backspace) {
        deliver(std::string(1, static_cast<char>(backspace)));
    } else if (byte < 0x80) {
        deliver(std::string(1, static_cast<char>(byte)));
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        startUtf8(byte & 0x1F, 1);
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        startUtf8(byte & 0x0F, 2);
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        startUtf8(byte & 0x07, 3);
    }
    // Any other byte cannot begin a UTF-8 character and is dropped.
}

void TerminalKeyDecoder::feedEscape(std::uint8_t byte, InputTime now) {
    if (byte == '[') {
        state_ = State::controlSequence;
        parameters_.clear();
        sequenceTooLong_ = false;
        return;
    }
    if (byte == 'O') {
        state_ = State::singleShift;
        return;
    }
    // ESC followed by anything else is the Esc key and then that key (Alt+key on xterm).
    deliver(std::string(1, static_cast<char>(escape)));
    state_ = State::ground;
    feedGround(byte, now);
}

void TerminalKeyDecoder::feedControlSequence(std::uint8_t byte, InputTime now) {
    if (byte == '[' && parameters_.empty()) {
        state_ = State::linuxFunctionKey;
    } else if (byte >= 0x20 && byte <= 0x3F) {
        // Parameters and intermediates; a modifier such as ";5" (Ctrl) is read past.
        if (parameters_.size() < longestParameters)
            parameters_ += static_cast<char>(byte);
        else
            sequenceTooLong_ = true;
    } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::ground;
        if (sequenceTooLong_) return;
        if (byte == '~')
            deliverExtended(scanCodeOfTilde(std::atoi(parameters_.c_str())));
        else
            deliverExtended(scanCodeOfLetter(byte));
    } else {
        // A control byte cannot be part of the sequence: drop the sequence, keep the byte.
        state_ = State::ground;
        feedGround(byte, now);
    }
}

void TerminalKeyDecoder::startUtf8(char32_t leadBits, int continuationBytes) {
    state_ = State::utf8;
    codePoint_ = leadBits;
    continuationBytesLeft_ = continuationBytes;
}

void TerminalKeyDecoder::feedUtf8(std::uint8_t byte, InputTime now) {
    if (!isContinuationByte(byte)) {
        state_ = State::ground;
        feedGround(byte, now);
        return;
    }
    codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
    if (--continuationBytesLeft_ > 0) return;
    state_ = State::ground;
    if (const auto code = cp437FromCodePoint(codePoint_))
        deliver(std::string(1, static_cast<char>(*code)));
}

void TerminalKeyDecoder::deliverExtended(std::optional<std::uint8_t> scanCode) {
    if (scanCode) deliver(std::string{'\0', static_cast<char>(*scanCode)});
}

void TerminalKeyDecoder::expire(InputTime now) {
    if (const auto due = deadline(); due && now >= *due) finish();
}

std::optional<InputTime> TerminalKeyDecoder::deadline() const {
    switch (state_) {
        case State::escape:
        case State::controlSequence:
        case State::singleShift:
        case State::linuxFunctionKey: return escapeTime_ + escapeWait;
        default: return std::nullopt;
    }
}

void TerminalKeyDecoder::finish() {
    if (state_ == State::escape) deliver(std::string(1, static_cast<char>(escape)));
    // An unfinished sequence or character means nothing and is dropped.
    state_ = State::ground;
}

void TerminalKeyDecoder::discard() {
    KeyDecoder::discard();
    state_ = State::ground;
}

void PipedKeyDecoder::feed(std::uint8_t byte, InputTime) {
    const bool secondHalfOfLineEnd = afterCarriageReturn_ && byte == lineFeed;
    afterCarriageReturn_ = byte == carriageReturn;
    if (secondHalfOfLineEnd) return;
    if (byte == lineFeed) byte = carriageReturn;
    deliver(std::string(1, static_cast<char>(byte)));
}

void PipedKeyDecoder::discard() {
    KeyDecoder::discard();
    afterCarriageReturn_ = false;
}

}  // namespace pelorin
