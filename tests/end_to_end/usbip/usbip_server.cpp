#include "end_to_end/usbip/usbip_server.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace pelorin::testing::usbip {
namespace {

constexpr std::int32_t stalled = -EPIPE;
constexpr std::int32_t unlinked = -ECONNRESET;

[[noreturn]] void failed(const char* what) {
    throw std::runtime_error(std::string("USB/IP ") + what + ": " + std::strerror(errno));
}

// Reads all of it; false when the connection ended before its first byte.
bool readWhole(int socket, std::span<std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::read(socket, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) failed("read");
        if (count == 0) {
            if (done == 0) return false;
            throw std::runtime_error("USB/IP message cut short");
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace

void UsbipServer::serve() {
    Header header;
    bool plugged = true;
    while (plugged && readWhole(socket_, header))
        plugged =
            std::visit([this](const auto& request) { return answer(request); }, requestOf(header));
}

bool UsbipServer::answer(const Submit& submit) {
    std::vector<std::uint8_t> outData;
    if (submit.direction == Direction::out) {
        outData.resize(submit.transferLength);
        if (!readWhole(socket_, outData)) throw std::runtime_error("USB/IP OUT data missing");
    }
    if (submit.endpoint != 0) {
        waiting_.insert(submit.seqnum);
        return true;
    }
    ++controlTransfers_;
    const ControlOutcome outcome = control_(submit.setup, outData);
    using Kind = ControlOutcome::Kind;
    if (outcome.kind == Kind::unplugged) return false;
    if (outcome.kind == Kind::unanswered) {
        waiting_.insert(submit.seqnum);
    } else if (outcome.kind == Kind::stalled) {
        send(submitReply(submit, stalled, {}, 0));
    } else if (submit.direction == Direction::in) {
        const std::size_t length =
            std::min<std::size_t>(outcome.data.size(), submit.transferLength);
        const std::span<const std::uint8_t> inData(outcome.data.data(), length);
        send(submitReply(submit, 0, inData, static_cast<std::uint32_t>(length)));
    } else {
        send(submitReply(submit, 0, {}, submit.transferLength));
    }
    return true;
}

bool UsbipServer::answer(const Unlink& unlink) {
    const bool wasWaiting = waiting_.erase(unlink.unlinkSeqnum) > 0;
    dropped_ += wasWaiting;
    send(unlinkReply(unlink, wasWaiting ? unlinked : 0));
    return true;
}

void UsbipServer::send(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(socket_, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) failed("write");
        done += static_cast<std::size_t>(count);
    }
}

}  // namespace pelorin::testing::usbip
