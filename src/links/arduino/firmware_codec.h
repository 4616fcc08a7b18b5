#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "links/arduino/firmware_protocol.h"

namespace pelorin {

// The frames of pelorin's own Arduino firmware (links/arduino/firmware_protocol.h) as bytes:
// requests built, answers taken apart. No I/O.

// The CRC-8 of the frames: polynomial 07h, from check on.
std::uint8_t frameCheck(std::span<const std::uint8_t> bytes, std::uint8_t check = 0);

// A request on the line: start byte, length, body, check.
std::vector<std::uint8_t> requestBytes(std::span<const std::uint8_t> body);

// The oldest answer in what came, if it is whole.
struct DecodedAnswer {
    enum class Result {
        incomplete,  // more must come
        whole,       // body holds the answer's body, consumed the bytes it took
        garbled,     // no answer's start, a length out of range, or a check that fails
    };
    Result result = Result::incomplete;
    std::size_t consumed = 0;
    std::vector<std::uint8_t> body;
};
DecodedAnswer decodeAnswer(std::span<const std::uint8_t> received);

// The request that asks which firmware this is; the same bytes find it, whatever answers.
std::vector<std::uint8_t> versionRequest();

// What the version answer says.
struct FirmwareVersion {
    std::uint8_t protocol = 0;
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint16_t largestRequestBody = 0;
};
// The version in an answer's body, or nothing where the body is not one.
std::optional<FirmwareVersion> versionOfAnswer(std::span<const std::uint8_t> body);

// The target's RST level, its SCK phase and the settle time after RST, as the board is told.
std::vector<std::uint8_t> setTargetBody(bool resetActiveHigh, std::uint32_t sckPhaseNs,
                                        std::uint32_t settleUs);

// One frame of an exchange: the bytes sent (1 to 4), the bytes shifted in after them, the
// wait after it.
struct BoardFrame {
    std::span<const std::uint8_t> sent;
    std::size_t answerBytes = 0;
    std::uint32_t waitUs = 0;
};

// Frames gathered into one exchange request as long as the request's body (at most
// largestBody bytes) and its answer fit the board's limits. A frame that differs from the one
// before only in its last byte sent carries only that byte.
class ExchangeRequest {
public:
    explicit ExchangeRequest(std::size_t largestBody = firmware::largestRequestBody);
    // Adds the frame, or returns false (and adds nothing) where it would not fit.
    bool add(const BoardFrame& frame);
    bool empty() const { return frames_ == 0; }
    std::size_t answerBytes() const { return answerBytes_; }
    std::uint64_t waitsUs() const { return waitsUs_; }
    const std::vector<std::uint8_t>& body() const { return body_; }

private:
    std::size_t largestBody_;
    std::vector<std::uint8_t> body_;
    std::vector<std::uint8_t> lastSent_;
    std::size_t frames_ = 0;
    std::size_t answerBytes_ = 0;
    std::uint64_t waitsUs_ = 0;
};

// One byte of a write block: its write frame (none where it is only read), its read frame's
// sent bytes, the value it must answer.
struct BoardBlockItem {
    std::span<const std::uint8_t> write;
    std::span<const std::uint8_t> read;
    std::uint8_t expected = 0;
};

// The common part of a write block's items: frame lengths, how the board polls, the waits.
struct BoardBlockShape {
    std::uint8_t writeBytes = 4;
    std::uint8_t readBytes = 3;
    bool pollAfterEveryByte = false;
    bool goesOn = false;  // the request goes on with the block of the one before it
    // A read frame that is the write frame's first bytes with the first XORed with this is
    // not sent (the AT89S51/52: 40h and 20h, the AT89S8252: its 010b and 001b).
    std::uint8_t readXor = 0;
    std::uint32_t writeWaitUs = 0;
    std::uint32_t windowUs = 1'000'000;
};

// Items of one shape gathered into one write block request while its body fits in
// largestBody bytes.
class WriteBlockRequest {
public:
    explicit WriteBlockRequest(const BoardBlockShape& shape,
                               std::size_t largestBody = firmware::largestRequestBody);
    // Adds the item, or returns false where it would not fit or has another shape.
    bool add(const BoardBlockItem& item);
    std::size_t items() const { return items_; }
    const std::vector<std::uint8_t>& body() const { return body_; }

private:
    BoardBlockShape shape_;
    std::size_t largestBody_;
    std::vector<std::uint8_t> body_;
    std::size_t items_ = 0;
};

}  // namespace pelorin
