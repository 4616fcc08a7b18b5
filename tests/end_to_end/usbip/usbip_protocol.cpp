#include "end_to_end/usbip/usbip_protocol.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace pelorin::testing::usbip {
namespace {

// The offsets of the header's fields, in bytes.
constexpr std::size_t commandAt = 0x00;
constexpr std::size_t seqnumAt = 0x04;
constexpr std::size_t directionAt = 0x0C;
constexpr std::size_t endpointAt = 0x10;
constexpr std::size_t transferLengthAt = 0x18;  // CMD_SUBMIT
constexpr std::size_t packetCountAt = 0x20;     // CMD_SUBMIT and RET_SUBMIT
constexpr std::size_t setupAt = 0x28;           // CMD_SUBMIT
constexpr std::size_t statusAt = 0x14;          // RET_SUBMIT and RET_UNLINK
constexpr std::size_t actualLengthAt = 0x18;    // RET_SUBMIT
constexpr std::size_t unlinkSeqnumAt = 0x14;    // CMD_UNLINK

std::uint32_t wordAt(const Header& header, std::size_t offset) {
    return std::uint32_t{header[offset]} << 24 | std::uint32_t{header[offset + 1]} << 16 |
           std::uint32_t{header[offset + 2]} << 8 | header[offset + 3];
}

void putWord(Header& header, std::size_t offset, std::uint32_t word) {
    for (std::size_t byte = 0; byte < 4; ++byte)
        header[offset + byte] = static_cast<std::uint8_t>(word >> (24 - 8 * byte));
}

std::uint16_t littleEndianAt(const Header& header, std::size_t offset) {
    return static_cast<std::uint16_t>(header[offset] | header[offset + 1] << 8);
}

void putLittleEndian(Header& header, std::size_t offset, std::uint16_t value) {
    header[offset] = static_cast<std::uint8_t>(value);
    header[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

Header headerFor(Command command, std::uint32_t seqnum) {
    Header header{};
    putWord(header, commandAt, static_cast<std::uint32_t>(command));
    putWord(header, seqnumAt, seqnum);
    return header;
}

}  // namespace

Request requestOf(const Header& header) {
    const std::uint32_t command = wordAt(header, commandAt);
    const std::uint32_t seqnum = wordAt(header, seqnumAt);
    if (command == static_cast<std::uint32_t>(Command::unlink))
        return Unlink{.seqnum = seqnum, .unlinkSeqnum = wordAt(header, unlinkSeqnumAt)};
    if (command != static_cast<std::uint32_t>(Command::submit))
        throw std::runtime_error("USB/IP command " + std::to_string(command) +
                                 " is neither a submit nor an unlink");
    return Submit{.seqnum = seqnum,
                  .direction = static_cast<Direction>(wordAt(header, directionAt)),
                  .endpoint = wordAt(header, endpointAt),
                  .transferLength = wordAt(header, transferLengthAt),
                  .packetCount = wordAt(header, packetCountAt),
                  .setup = {.requestType = header[setupAt],
                            .request = header[setupAt + 1],
                            .value = littleEndianAt(header, setupAt + 2),
                            .index = littleEndianAt(header, setupAt + 4),
                            .length = littleEndianAt(header, setupAt + 6)}};
}

std::vector<std::uint8_t> submitReply(const Submit& submit, std::int32_t status,
                                      std::span<const std::uint8_t> inData,
                                      std::uint32_t actualLength) {
    Header header = headerFor(Command::submitReply, submit.seqnum);
    putWord(header, statusAt, static_cast<std::uint32_t>(status));
    putWord(header, actualLengthAt, actualLength);
    putWord(header, packetCountAt, submit.packetCount);
    std::vector<std::uint8_t> reply(headerSize + inData.size());
    std::copy(header.begin(), header.end(), reply.begin());
    std::copy(inData.begin(), inData.end(), reply.begin() + headerSize);
    return reply;
}

Header unlinkReply(const Unlink& unlink, std::int32_t status) {
    Header header = headerFor(Command::unlinkReply, unlink.seqnum);
    putWord(header, statusAt, static_cast<std::uint32_t>(status));
    return header;
}

Header submitHeader(const Submit& submit) {
    Header header = headerFor(Command::submit, submit.seqnum);
    putWord(header, directionAt, static_cast<std::uint32_t>(submit.direction));
    putWord(header, endpointAt, submit.endpoint);
    putWord(header, transferLengthAt, submit.transferLength);
    putWord(header, packetCountAt, submit.packetCount);
    header[setupAt] = submit.setup.requestType;
    header[setupAt + 1] = submit.setup.request;
    putLittleEndian(header, setupAt + 2, submit.setup.value);
    putLittleEndian(header, setupAt + 4, submit.setup.index);
    putLittleEndian(header, setupAt + 6, submit.setup.length);
    return header;
}

Header unlinkHeader(const Unlink& unlink) {
    Header header = headerFor(Command::unlink, unlink.seqnum);
    putWord(header, unlinkSeqnumAt, unlink.unlinkSeqnum);
    return header;
}

}  // namespace pelorin::testing::usbip
