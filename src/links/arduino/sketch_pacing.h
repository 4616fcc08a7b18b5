#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace pelorin {

// How frames are kept apart so that a frame's wait (a byte's write cycle) passes on the part
// before the next frame reaches it, however many frames are sent ahead.
//
// The sketch runs a universal instruction's SPI frame as soon as the instruction's fourth data
// byte has come (before it reads the end byte), and needs about 265 us for it: 32 bits at its
// 125 kHz SPI clock (1 MHz / 6 asked, the next divider of 16 MHz below is 128) and the handling.
// While a command's bytes take longer on the line than the sketch needs for it, the sketch
// keeps pace and never lags behind the line, so the next frame reaches the part no earlier
// than its own bytes take to come after the previous one's. Harmless commands between the two
// (sync, version query) then make up the wait on the line without a round trip.
// Where the line is too fast for that, or the wait too long to fill, the next frame is held
// back until the previous one's answer has come and the wait has passed.
struct WaitPacing {
    bool holdBack = false;
    int fillerBytes = 0;  // the bytes of harmless commands to send between the frames
};

// The bound on the sketch's time for one frame, with a margin over the 265 us.
inline constexpr std::chrono::microseconds sketchFrameTime{300};

WaitPacing paceWait(std::chrono::nanoseconds byteTime, std::chrono::nanoseconds wait);

// Commands that touch neither the part nor the sketch's state, fillerBytes long at least:
// syncs (30 20) and a version query (41 81 20) for an odd count. Their answers carry 0 bytes
// (sync) or 1 (version); answerBytesOf tells which.
std::vector<std::vector<std::uint8_t>> fillerCommands(int fillerBytes);
int answerBytesOf(const std::vector<std::uint8_t>& fillerCommand);

}  // namespace pelorin
