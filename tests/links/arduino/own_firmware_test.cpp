#include "links/arduino/own_firmware.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "links/arduino/board_frames.h"
#include "links/arduino/board_line.h"
#include "os/file_descriptor.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// A board behind a real pseudo-terminal that answers its first requests late: those that came
// in the first 150 ms are answered from then on, one every 20 ms, as a busy USB bus may bring
// them; later ones at once. Version
// requests are answered with version 1.0, setting the target with an SCK phase of 12345678h ns.
class SlowBoard {
public:
    SlowBoard() {
        int master = -1;
        int slave = -1;
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&master, &slave, path_, &raw, nullptr) != 0) ADD_FAILURE() << "no pty";
        master_ = FileDescriptor(master);
        slave_ = FileDescriptor(slave);
        thread_ = std::thread([this] { serve(); });
    }
    ~SlowBoard() {
        stopping_ = true;
        thread_.join();
    }
    const char* path() const { return path_; }
    int versionRequests() const { return versionRequests_; }

private:
    void serve() {
        const auto lateUntil = std::chrono::steady_clock::now() + 150ms;
        auto nextAnswer = lateUntil;
        Bytes received;
        std::vector<Bytes> due;
        while (!stopping_) {
            pollfd ready{master_.get(), POLLIN, 0};
            if (poll(&ready, 1, 5) > 0) {
                std::uint8_t bytes[64];
                const ssize_t count = read(master_.get(), bytes, sizeof bytes);
                if (count > 0) received.insert(received.end(), bytes, bytes + count);
            }
            while (received.size() >= 4 && received.size() >= 4u + received[1]) {
                due.push_back(answerTo(received[3]));
                received.erase(received.begin(), received.begin() + 4 + received[1]);
            }
            const auto now = std::chrono::steady_clock::now();
            if (now < lateUntil || now < nextAnswer || due.empty()) continue;
            if (write(master_.get(), due.front().data(), due.front().size()) < 0) ADD_FAILURE();
            due.erase(due.begin());
            nextAnswer = now + 20ms;
        }
    }

    Bytes answerTo(std::uint8_t command) {
        if (command == firmware::commandVersion) {
            ++versionRequests_;
            return testing::answerFrame(
                {firmware::statusOk, firmware::protocolVersion, 1, 0, 0xE0, 0x01});
        }
        return testing::answerFrame(
            {firmware::statusOk, firmware::sckSoftware, 0x78, 0x56, 0x34, 0x12});
    }

    char path_[128] = {};
    FileDescriptor master_;
    FileDescriptor slave_;
    std::thread thread_;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> versionRequests_ = 0;
};

// The first answer comes after the probe has asked again: the answer to the second try is
// thrown away, and the next request gets its own answer, not that one.
TEST(OwnFirmwareProbe, TheAnswersToItsOtherTriesAreNotTakenForTheNextRequestsAnswer) {
    SlowBoard board;
    std::optional<FoundFirmware> found = findOwnFirmware(board.path());
    ASSERT_TRUE(found);
    EXPECT_GE(board.versionRequests(), 2);
    EXPECT_EQ(found->version.major, 1);
    BoardLine line(*found->port, found->baudRate);
    Bytes answer;
    line.send(setTargetBody(true, 834, 10'000), 1ms,
              [&answer](std::span<const std::uint8_t> bytes) {
                  answer.assign(bytes.begin(), bytes.end());
              });
    line.receiveAll();
    EXPECT_EQ(answer, (Bytes{firmware::sckSoftware, 0x78, 0x56, 0x34, 0x12}));
}

}  // namespace
}  // namespace pelorin
