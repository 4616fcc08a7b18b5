#include "links/arduino/firmware_codec.h"

#include <algorithm>

namespace pelorin {
namespace {

using namespace firmware;

constexpr std::size_t headerBytes = 3;  // start byte, two length bytes
constexpr std::size_t checkBytes = 1;

void appendNumber(std::vector<std::uint8_t>& bytes, std::uint32_t value, int count) {
    for (int index = 0; index < count; ++index)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
}

std::uint16_t lengthOf(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint16_t>(bytes[1] | bytes[2] << 8);
}

}  // namespace

std::uint8_t frameCheck(std::span<const std::uint8_t> bytes, std::uint8_t check) {
    constexpr std::uint8_t polynomial = 0x07;
    for (const std::uint8_t byte : bytes) {
        check ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            check = static_cast<std::uint8_t>(check & 0x80 ? check << 1 ^ polynomial : check << 1);
    }
    return check;
}

std::vector<std::uint8_t> requestBytes(std::span<const std::uint8_t> body) {
    std::vector<std::uint8_t> bytes{requestStart};
    appendNumber(bytes, static_cast<std::uint32_t>(body.size()), 2);
    bytes.insert(bytes.end(), body.begin(), body.end());
    bytes.push_back(frameCheck(std::span(bytes).subspan(1)));
    return bytes;
}

DecodedAnswer decodeAnswer(std::span<const std::uint8_t> received) {
    using Result = DecodedAnswer::Result;
    const auto garbled = [] { return DecodedAnswer{Result::garbled, 0, {}}; };
    if (received.empty()) return {};
    if (received[0] != answerStart) return garbled();
    if (received.size() < headerBytes) return {};
    const std::size_t length = lengthOf(received);
    if (length == 0 || length > largestAnswerBody) return garbled();
    const std::size_t total = headerBytes + length + checkBytes;
    if (received.size() < total) return {};
    if (frameCheck(received.subspan(1, headerBytes - 1 + length)) != received[total - 1])
        return garbled();
    const auto body = received.subspan(headerBytes, length);
    return {Result::whole, total, {body.begin(), body.end()}};
}

std::vector<std::uint8_t> versionRequest() {
    const std::uint8_t body[] = {commandVersion, protocolVersion};
    return requestBytes(body);
}

std::optional<FirmwareVersion> versionOfAnswer(std::span<const std::uint8_t> body) {
    if (body.size() != 6 || body[0] != statusOk) return std::nullopt;
    return FirmwareVersion{
        .protocol = body[1],
        .major = body[2],
        .minor = body[3],
        .largestRequestBody = static_cast<std::uint16_t>(body[4] | body[5] << 8)};
}

std::vector<std::uint8_t> setTargetBody(bool resetActiveHigh, std::uint32_t sckPhaseNs,
                                        std::uint32_t settleUs) {
    std::vector<std::uint8_t> body{commandSetTarget,
                                   resetActiveHigh ? std::uint8_t{1} : std::uint8_t{0}};
    appendNumber(body, sckPhaseNs, 4);
    appendNumber(body, settleUs, 4);
    return body;
}

ExchangeRequest::ExchangeRequest(std::size_t largestBody)
    : largestBody_(largestBody), body_{commandExchange} {}

// A frame's flag byte, its long answer's count and its wait where it has them, its bytes.
bool ExchangeRequest::add(const BoardFrame& frame) {
    const bool longAnswer = frame.answerBytes > 1;
    const bool repeats = lastSent_.size() == frame.sent.size() &&
                         std::equal(frame.sent.begin(), frame.sent.end() - 1, lastSent_.begin());
    const std::size_t size =
        1 + (longAnswer ? 2 : 0) + (frame.waitUs > 0 ? 4 : 0) + (repeats ? 1 : frame.sent.size());
    // The answer's body holds the status byte before the bytes shifted in.
    if (body_.size() + size > largestBody_ ||
        1 + answerBytes_ + frame.answerBytes > largestAnswerBody)
        return false;
    std::uint8_t flags = static_cast<std::uint8_t>(frame.sent.size());
    if (frame.answerBytes == 1) flags |= frameAnswersByte;
    if (longAnswer) flags |= frameAnswersLong;
    if (frame.waitUs > 0) flags |= frameWaits;
    if (repeats) flags |= frameRepeats;
    body_.push_back(flags);
    if (longAnswer) appendNumber(body_, static_cast<std::uint32_t>(frame.answerBytes), 2);
    if (frame.waitUs > 0) appendNumber(body_, frame.waitUs, 4);
    if (repeats)
        body_.push_back(frame.sent.back());
    else
        body_.insert(body_.end(), frame.sent.begin(), frame.sent.end());
    lastSent_.assign(frame.sent.begin(), frame.sent.end());
    ++frames_;
    answerBytes_ += frame.answerBytes;
    waitsUs_ += frame.waitUs;
    return true;
}

WriteBlockRequest::WriteBlockRequest(const BoardBlockShape& shape, std::size_t largestBody)
    : shape_(shape),
      largestBody_(largestBody),
      body_{commandWriteBlock, shape.writeBytes, shape.readBytes,
            static_cast<std::uint8_t>((shape.pollAfterEveryByte ? pollAfterEveryByte : 0) |
                                      (shape.goesOn ? blockGoesOn : 0)),
            shape.readXor} {
    appendNumber(body_, shape.writeWaitUs, 4);
    appendNumber(body_, shape.windowUs, 4);
}

// What the board can make of the write frame is left out of the item.
bool WriteBlockRequest::add(const BoardBlockItem& item) {
    const bool writes = !item.write.empty();
    if ((writes && item.write.size() != shape_.writeBytes) || item.read.size() != shape_.readBytes)
        return false;
    const bool readDerived =
        writes && item.read.size() <= item.write.size() &&
        item.read[0] == (item.write[0] ^ shape_.readXor) &&
        std::equal(item.read.begin() + 1, item.read.end(), item.write.begin() + 1);
    const bool expectsWritten = writes && item.expected == item.write.back();
    const std::size_t size =
        1 + item.write.size() + (readDerived ? 0 : item.read.size()) + (expectsWritten ? 0 : 1);
    if (body_.size() + size > largestBody_ || items_ == maximumBlockItems) return false;
    body_.push_back(static_cast<std::uint8_t>((writes ? itemWrites : 0) |
                                              (readDerived ? itemReadDerived : 0) |
                                              (expectsWritten ? itemExpectsWritten : 0)));
    body_.insert(body_.end(), item.write.begin(), item.write.end());
    if (!readDerived) body_.insert(body_.end(), item.read.begin(), item.read.end());
    if (!expectsWritten) body_.push_back(item.expected);
    ++items_;
    return true;
}

}  // namespace pelorin
