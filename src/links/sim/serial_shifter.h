#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/line_driver.h"

namespace pelorin {

// The shift logic of the device's serial programming interface, as the device sees its pins.
// It works only while RST is high; the
// rising edge of RST starts the count of bits and bytes. MOSI is sampled on each rising edge of
// SCK, most significant bit first; a bit counts only if the SCK low phase before it and its
// high phase both lasted the minimum. Eight bits make a byte, three or four bytes (as the part
// has it) a frame.
//
// The answer to a frame goes out in its last byte: MISO changes after each falling edge of SCK,
// so the answer's bit 7 is on the line from the falling edge that ends the byte before it.
// Whenever no answer is being sent, MISO is high. A long answer (a page read) follows the
// frame's first bytes instead, and the frame lasts until its last byte is out.
class SerialShifter {
public:
    using Frame = std::array<std::uint8_t, 4>;

    // What a change of the lines completed. byteReceived comes after each byte of a frame but
    // its last, and before answerDue.
    enum class Event { none, sessionEnded, byteReceived, answerDue, frameReceived };

    SerialShifter(std::uint64_t phaseMinimumNs, int frameLength)
        : phaseMinimumNs_(phaseMinimumNs),
          bitsPerFrame_(8 * frameLength),
          bitsInThisFrame_(bitsPerFrame_) {}

    Event driveLines(IspLines lines, std::uint64_t nowNs);

    // The bytes received so far in the current frame (all of them after frameReceived); of a
    // frame with a long answer, its first bytes.
    const Frame& frame() const { return frame_; }
    // How many bytes of the current frame are in.
    int bytesReceived() const { return bitsInFrame_ / 8; }

    // The byte to send in the frame's last byte; called on answerDue.
    void answer(std::uint8_t byte);
    // The bytes to send after the ones received so far, which end the frame; called on
    // byteReceived.
    void answerLong(std::span<const std::uint8_t> bytes);

    bool misoHigh() const { return misoHigh_; }

private:
    Event clockFell(std::uint64_t nowNs);
    void startAnswer(std::span<const std::uint8_t> bytes);
    bool lastedMinimum(std::uint64_t sinceNs, std::uint64_t nowNs) const;
    void endSession();

    std::uint64_t phaseMinimumNs_;
    int bitsPerFrame_;
    int bitsInThisFrame_;  // longer with a long answer
    bool resetHigh_ = false;
    bool clockHigh_ = false;
    std::optional<std::uint64_t> clockFellAtNs_;  // none: low since before the first edge
    std::uint64_t clockRoseAtNs_ = 0;
    bool lowPhaseLongEnough_ = false;
    bool sampledBit_ = false;
    int bitsInFrame_ = 0;
    Frame frame_{};
    std::vector<std::uint8_t> answer_;  // empty while none is being sent
    int answerStartsAtBit_ = 0;
    bool misoHigh_ = true;
};

}  // namespace pelorin
