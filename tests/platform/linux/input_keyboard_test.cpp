#include "platform/linux/input_keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "errors/numbered_error.h"
#include "platform/linux/signal_fixture.h"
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

TEST(InputKeyboard, TellsWhetherItIsInteractive) {
    EXPECT_TRUE(InputKeyboard(0, std::make_unique<PipedKeyDecoder>(), true, [] {}).interactive());
    EXPECT_FALSE(InputKeyboard(0, std::make_unique<PipedKeyDecoder>(), false, [] {}).interactive());
}

}  // namespace
}  // namespace pelorin
