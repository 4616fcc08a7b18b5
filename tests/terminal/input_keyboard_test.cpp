#include "terminal/input_keyboard.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "errors/numbered_error.h"
#include "os/signal_fixture.h"
#include "platform/stop_request.h"

namespace pelorin {
namespace {

// A keyboard reading the read end of a pipe whose write end the test holds.
class PipedKeyboard : public testing::ProgramSignals {
protected:
    void SetUp() override {
        ProgramSignals::SetUp();
        ASSERT_EQ(pipe(ends_), 0);
        keyboard_ = std::make_unique<InputKeyboard>(ends_[0], std::make_unique<PipedKeyDecoder>(),
                                                    false, [this] { ++signalServices_; });
    }
    void TearDown() override {
        closeWriteEnd();
        close(ends_[0]);
        ProgramSignals::TearDown();
    }
    void type(std::string_view bytes) {
        ASSERT_EQ(write(ends_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void closeWriteEnd() {
        if (ends_[1] >= 0) close(ends_[1]);
        ends_[1] = -1;
    }
    std::optional<ErrorNumber> errorNumberOf(std::string (InputKeyboard::*read)()) {
        try {
            ((*keyboard_).*read)();
        } catch (const NumberedError& error) {
            return error.number();
        }
        return std::nullopt;
    }

    int ends_[2] = {-1, -1};
    int signalServices_ = 0;
    std::unique_ptr<InputKeyboard> keyboard_;
};

TEST_F(PipedKeyboard, PollReturnsAtOnceWhileNoKeyIsWaiting) {
    EXPECT_EQ(keyboard_->pollKey(), "");
    type("j");
    EXPECT_EQ(keyboard_->pollKey(), "j");
    EXPECT_EQ(keyboard_->pollKey(), "");
}

TEST_F(PipedKeyboard, KeysComeInOrderWithOneEnterPerLineEnd) {
    type("ab\r\nc\n");
    std::string keys;
    for (int key = 0; key < 5; ++key) keys += keyboard_->waitKey();
    EXPECT_EQ(keys, "ab\rc\r");
}

TEST_F(PipedKeyboard, KeysWaitingAtTheEndOfInputAreStillDelivered) {
    type("n");
    closeWriteEnd();
    EXPECT_EQ(keyboard_->pollKey(), "n");
}

TEST_F(PipedKeyboard, PollAfterTheEndOfInputRaisesInputPastEndOfFile) {
    closeWriteEnd();
    EXPECT_EQ(errorNumberOf(&InputKeyboard::pollKey), ErrorNumber::inputPastEnd);
    EXPECT_EQ(errorNumberOf(&InputKeyboard::pollKey), ErrorNumber::inputPastEnd);
}

TEST_F(PipedKeyboard, WaitAfterTheEndOfInputRaisesInsteadOfWaitingForEver) {
    type("x");
    closeWriteEnd();
    EXPECT_EQ(keyboard_->waitKey(), "x");
    EXPECT_EQ(errorNumberOf(&InputKeyboard::waitKey), ErrorNumber::inputPastEnd);
}

TEST_F(PipedKeyboard, DiscardDropsEveryWaitingKey) {
    type("abc");
    EXPECT_EQ(keyboard_->pollKey(), "a");
    keyboard_->discardWaiting();
    EXPECT_EQ(keyboard_->pollKey(), "");
    type("d");
    EXPECT_EQ(keyboard_->pollKey(), "d");
}

TEST_F(PipedKeyboard, StopSignalEndsTheWaitForAKey) {
    raise(SIGTERM);
    try {
        keyboard_->waitKey();
        FAIL() << "no stop";
    } catch (const StopRequested& stop) {
        EXPECT_EQ(stop.signalNumber, SIGTERM);
    }
    // The stop is used up: the next poll goes on normally.
    EXPECT_EQ(keyboard_->pollKey(), "");
}

TEST_F(PipedKeyboard, EveryPollLooksAtTheTerminalSignals) {
    keyboard_->pollKey();
    keyboard_->pollKey();
    EXPECT_EQ(signalServices_, 2);
}

// Something that happens to the waiting keyboard a while after the test starts it: a signal to
// the test's own thread, a key typed on the pipe. What has not happened when the test is over
// no longer happens.
class Later {
public:
    Later(std::chrono::milliseconds delay, std::function<void()> event)
        : thread_([this, delay, event = std::move(event)] {
              std::unique_lock lock(mutex_);
              if (!over_.wait_for(lock, delay, [this] { return testOver_; })) event();
          }) {}
    ~Later() {
        {
            const std::lock_guard lock(mutex_);
            testOver_ = true;
        }
        over_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable over_;
    bool testOver_ = false;
    std::thread thread_;
};

constexpr std::chrono::milliseconds moment{300};

std::function<void()> signalToThisThread(int signalNumber) {
    return [thread = pthread_self(), signalNumber] { pthread_kill(thread, signalNumber); };
}

TEST_F(PipedKeyboard, WaitSleepsUntilTheKeyComesWithoutWakingBefore) {
    const Later key(moment, [this] { type("k"); });
    EXPECT_EQ(keyboard_->waitKey(), "k");
    EXPECT_EQ(signalServices_, 2);  // once before the sleep, once for the key
}

TEST_F(PipedKeyboard, ResizeWakesTheWaitToBeDrawnAndTheWaitGoesOn) {
    const Later resize(moment, signalToThisThread(SIGWINCH));
    const Later key(2 * moment, [this] { type("k"); });
    EXPECT_EQ(keyboard_->waitKey(), "k");
    EXPECT_EQ(signalServices_, 3);
    takeWindowResize();
}

struct StopDuring {
    const char* name;
    void (*wait)(InputKeyboard&);
};

class StopSignalDuringASleep : public PipedKeyboard,
                               public ::testing::WithParamInterface<StopDuring> {};

// Were the signal missed, the key typed later would end the wait instead, and the pause would
// run out its time; either way without StopRequested.
TEST_P(StopSignalDuringASleep, EndsItWithStopRequested) {
    const Later stop(moment, signalToThisThread(SIGTERM));
    const Later fallback(4 * moment, [this] { type("k"); });
    try {
        GetParam().wait(*keyboard_);
        FAIL() << "no stop";
    } catch (const StopRequested& stop) {
        EXPECT_EQ(stop.signalNumber, SIGTERM);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sleeps, StopSignalDuringASleep,
    ::testing::Values(StopDuring{"waitKey", [](InputKeyboard& keyboard) { keyboard.waitKey(); }},
                      StopDuring{"pause",
                                 [](InputKeyboard& keyboard) {
                                     keyboard.pauseFor(std::chrono::seconds(5));
                                 }}),
    [](const ::testing::TestParamInfo<StopDuring>& info) { return info.param.name; });

TEST_F(PipedKeyboard, PauseLastsItsTimeAndKeepsWhatIsTypedForLater) {
    type("a");
    const Later key(moment, [this] { type("b"); });
    const auto start = std::chrono::steady_clock::now();
    keyboard_->pauseFor(2 * moment);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2 * moment);
    // Once before the sleep and once at its end: input that is waiting does not wake it.
    EXPECT_EQ(signalServices_, 2);
    EXPECT_EQ(keyboard_->pollKey(), "a");
    EXPECT_EQ(keyboard_->pollKey(), "b");
}

TEST_F(PipedKeyboard, ResizeDuringAPauseIsDrawnAndThePauseGoesOn) {
    const Later resize(moment, signalToThisThread(SIGWINCH));
    const auto start = std::chrono::steady_clock::now();
    keyboard_->pauseFor(2 * moment);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2 * moment);
    EXPECT_EQ(signalServices_, 3);
    takeWindowResize();
}

TEST(InputKeyboard, TellsWhetherItIsInteractive) {
    EXPECT_TRUE(InputKeyboard(0, std::make_unique<PipedKeyDecoder>(), true, [] {}).interactive());
    EXPECT_FALSE(InputKeyboard(0, std::make_unique<PipedKeyDecoder>(), false, [] {}).interactive());
}

}  // namespace
}  // namespace pelorin
