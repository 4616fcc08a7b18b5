#pragma once

#include <functional>
#include <memory>

#include "platform/keyboard.h"
#include "terminal/key_decoder.h"

namespace pelorin {

// Keys read from a descriptor (standard input) and turned into keys by a decoder: the
// terminal's escape sequences, or the bytes of a pipe. Reads never wait when polled; waits sleep
// in ppoll() until input or a signal comes. Once the input has ended and its keys are used up, a
// poll or a wait raises NumberedError inputPastEnd.
class InputKeyboard : public Keyboard {
public:
    // whileWaiting runs on every poll and while waiting, for the terminal's signals.
    InputKeyboard(int descriptor, std::unique_ptr<KeyDecoder> decoder, bool interactive,
                  std::function<void()> whileWaiting);

    std::string pollKey() override;
    std::string waitKey() override;
    void pauseFor(std::chrono::milliseconds duration) override;
    void discardWaiting() override;
    bool interactive() override { return interactive_; }

private:
    bool readWaitingBytes();
    void waitForInput();

    int descriptor_;
    std::unique_ptr<KeyDecoder> decoder_;
    bool interactive_;
    std::function<void()> whileWaiting_;
    bool ended_ = false;
    unsigned signalsSeen_ = 0;  // the signal count when the last poll looked at the notes
};

}  // namespace pelorin
