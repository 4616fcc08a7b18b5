// The device's end of USB/IP over a socket pair, with the test as the kernel's host controller:
// what the guest's kernel sends seldom (an unlink, a stall) is shown here byte for byte.
#include "end_to_end/usbip/usbip_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

#include "os/file_descriptor.h"

namespace pelorin {
namespace {

using namespace testing::usbip;

constexpr std::uint8_t vendorIn = 0xC0;
constexpr std::uint8_t vendorOut = 0x40;
// Vendor IN requests that the endpoint below leaves unanswered and that unplug the device.
constexpr std::uint8_t hangingRequest = 98;
constexpr std::uint8_t unpluggingRequest = 99;

// A control endpoint that answers GET_DESCRIPTOR of the device with 18 bytes, takes vendor OUT
// requests and keeps their data, hangs or leaves at the two requests above, and stalls
// everything else.
struct RecordingEndpoint {
    std::vector<std::uint8_t> outData;

    ControlOutcome operator()(const UsbControlSetup& setup, std::span<const std::uint8_t> data) {
        using Kind = ControlOutcome::Kind;
        if (setup.requestType == 0x80 && setup.request == 6 && setup.value == 0x0100) {
            std::vector<std::uint8_t> descriptor(18);
            for (std::size_t byte = 0; byte < descriptor.size(); ++byte)
                descriptor[byte] = static_cast<std::uint8_t>(byte + 1);
            return {Kind::answered, descriptor};
        }
        if (setup.requestType == vendorOut) {
            outData.assign(data.begin(), data.end());
            return {Kind::answered};
        }
        if (setup.requestType == vendorIn && setup.request == hangingRequest)
            return {Kind::unanswered};
        if (setup.requestType == vendorIn && setup.request == unpluggingRequest)
            return {Kind::unplugged};
        return {Kind::stalled};
    }
};

// One reply as the host controller reads it: the header's words, then any data.
struct Reply {
    std::uint32_t command = 0, seqnum = 0, status = 0, actualLength = 0;
    std::vector<std::uint8_t> data;
};

class UsbipServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        host_ = FileDescriptor(ends[0]);
        device_ = FileDescriptor(ends[1]);
        serving_ = std::thread([this] {
            UsbipServer server(device_.get(), [this](const auto& setup, auto data) {
                return endpoint_(setup, data);
            });
            try {
                server.serve();
            } catch (const std::runtime_error& error) {
                failure_ = error.what();
            }
            // As the server's program does when it ends: the host sees the connection closed.
            device_.close();
        });
    }

    void TearDown() override {
        host_.close();
        if (serving_.joinable()) serving_.join();
    }

    void send(std::span<const std::uint8_t> bytes) {
        ASSERT_EQ(write(host_.get(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }

    Reply receive(bool withInData) {
        Header header{};
        readWhole(header);
        const auto word = [&](std::size_t at) {
            return std::uint32_t{header[at]} << 24 | std::uint32_t{header[at + 1]} << 16 |
                   std::uint32_t{header[at + 2]} << 8 | header[at + 3];
        };
        Reply reply{word(0), word(4), word(0x14), word(0x18), {}};
        if (withInData && reply.command == 3) {
            reply.data.resize(reply.actualLength);
            readWhole(reply.data);
        }
        return reply;
    }

    void readWhole(std::span<std::uint8_t> bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t count = read(host_.get(), bytes.data() + done, bytes.size() - done);
            ASSERT_GT(count, 0) << "the server closed or failed: " << failure_;
            done += static_cast<std::size_t>(count);
        }
    }

    // The serving thread's end, for a test that expects a failure.
    std::string endOfServing() {
        host_.close();
        serving_.join();
        return failure_;
    }

    RecordingEndpoint endpoint_;
    FileDescriptor host_, device_;
    std::thread serving_;
    std::string failure_;
};

Submit deviceDescriptorRequest(std::uint32_t seqnum, std::uint16_t length) {
    return {.seqnum = seqnum,
            .direction = Direction::in,
            .transferLength = length,
            .setup = {.requestType = 0x80, .request = 6, .value = 0x0100, .length = length}};
}

Submit vendorRequest(std::uint32_t seqnum, std::uint8_t request) {
    return {.seqnum = seqnum,
            .direction = Direction::in,
            .transferLength = 4,
            .setup = {.requestType = vendorIn, .request = request, .length = 4}};
}

TEST_F(UsbipServerTest, AnswersAControlInWithTheDataTheHostAskedFor) {
    // The kernel's first question to a new device takes only the first 8 bytes.
    send(submitHeader(deviceDescriptorRequest(7, 8)));
    const Reply reply = receive(true);

    EXPECT_EQ(reply.command, 3u);
    EXPECT_EQ(reply.seqnum, 7u);
    EXPECT_EQ(reply.status, 0u);
    EXPECT_EQ(reply.data, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(UsbipServerTest, HandsAControlOutsDataToTheDeviceAndCountsItTaken) {
    const Submit submit{.seqnum = 9,
                        .direction = Direction::out,
                        .transferLength = 3,
                        .setup = {.requestType = 0x40, .request = 6, .length = 3}};
    send(submitHeader(submit));
    send(std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC});
    const Reply reply = receive(false);

    EXPECT_EQ(reply.seqnum, 9u);
    EXPECT_EQ(reply.status, 0u);
    EXPECT_EQ(reply.actualLength, 3u);
    EXPECT_EQ(endpoint_.outData, (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC}));
}

TEST_F(UsbipServerTest, AStallIsBrokenPipeWithoutData) {
    send(submitHeader(vendorRequest(4, 3)));
    const Reply reply = receive(true);

    EXPECT_EQ(reply.seqnum, 4u);
    EXPECT_EQ(static_cast<std::int32_t>(reply.status), -EPIPE);
    EXPECT_TRUE(reply.data.empty());
}

struct UnlinkCase {
    const char* name;
    Submit waiting;
};

class UsbipUnlinkTest : public UsbipServerTest, public ::testing::WithParamInterface<UnlinkCase> {};

// A submit that is never answered (an interrupt IN on a device with nothing to send, a control
// transfer to a hung firmware) is unlinked when the host gives up (libusb's timeout, a driver
// let go), and the host hears back that it was dropped; a submit already answered is unlinked
// with status 0. Either way no reply to the submit itself comes.
TEST_P(UsbipUnlinkTest, DropsAWaitingSubmitAndFindsAnAnsweredOneDone) {
    send(submitHeader(GetParam().waiting));
    send(submitHeader(deviceDescriptorRequest(21, 18)));
    const Reply answered = receive(true);
    send(unlinkHeader({.seqnum = 22, .unlinkSeqnum = 20}));
    send(unlinkHeader({.seqnum = 23, .unlinkSeqnum = 21}));
    const Reply dropped = receive(true);
    const Reply done = receive(true);

    EXPECT_EQ(answered.seqnum, 21u);
    EXPECT_EQ(dropped.command, 4u);
    EXPECT_EQ(dropped.seqnum, 22u);
    EXPECT_EQ(static_cast<std::int32_t>(dropped.status), -ECONNRESET);
    EXPECT_EQ(done.command, 4u);
    EXPECT_EQ(done.seqnum, 23u);
    EXPECT_EQ(done.status, 0u);
}

INSTANTIATE_TEST_SUITE_P(Submits, UsbipUnlinkTest,
                         ::testing::Values(UnlinkCase{"InterruptIn",
                                                      {.seqnum = 20,
                                                       .direction = Direction::in,
                                                       .endpoint = 1,
                                                       .transferLength = 8,
                                                       .setup = {}}},
                                           UnlinkCase{"ControlToAHungDevice",
                                                      vendorRequest(20, hangingRequest)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbipServerTest, AnUnpluggedDeviceClosesTheConnectionWithoutAReply) {
    send(submitHeader(vendorRequest(30, unpluggingRequest)));
    std::uint8_t byte = 0;

    EXPECT_EQ(read(host_.get(), &byte, 1), 0);
    EXPECT_EQ(endOfServing(), "");
}

TEST_F(UsbipServerTest, AnUnknownCommandEndsTheServing) {
    Header header{};
    header[3] = 5;
    send(header);

    EXPECT_NE(endOfServing().find("USB/IP command 5"), std::string::npos);
}

TEST_F(UsbipServerTest, AHeaderCutShortEndsTheServing) {
    send(std::vector<std::uint8_t>(20));

    EXPECT_NE(endOfServing().find("cut short"), std::string::npos);
}

}  // namespace
}  // namespace pelorin
