#include "links/arduino/sketch_pacing.h"

#include "links/arduino/sketch_line.h"

namespace pelorin {
namespace {

// A universal instruction: 56, four bytes, 20.
constexpr int universalBytes = 6;
// A wait longer than this (Chip Erase, lock bits) costs less as one round trip than as
// thousands of filler bytes.
constexpr std::chrono::milliseconds longestFilledWait{2};

const std::vector<std::uint8_t> syncCommand{stk500::getSync, stk500::endOfCommand};
const std::vector<std::uint8_t> versionCommand{stk500::getParameter, stk500::softwareMajor,
                                               stk500::endOfCommand};

}  // namespace

// From the previous frame's fourth data byte to the next one's, the line carries the previous
// end byte, the fillers and five bytes of the next instruction: six bytes and the fillers.
WaitPacing paceWait(std::chrono::nanoseconds byteTime, std::chrono::nanoseconds wait) {
    if (wait <= std::chrono::nanoseconds::zero()) return {};
    if (byteTime * universalBytes < sketchFrameTime || wait > longestFilledWait)
        return {.holdBack = true};
    const auto needed = sketchFrameTime + wait;
    const auto bytes =
        static_cast<int>((needed + byteTime - std::chrono::nanoseconds(1)) / byteTime);
    return {.fillerBytes = bytes > universalBytes ? bytes - universalBytes : 0};
}

std::vector<std::vector<std::uint8_t>> fillerCommands(int fillerBytes) {
    std::vector<std::vector<std::uint8_t>> commands;
    int remaining = fillerBytes;
    if (remaining >= 3 && remaining % 2 == 1) {
        commands.push_back(versionCommand);
        remaining -= 3;
    }
    for (; remaining > 0; remaining -= 2) commands.push_back(syncCommand);
    return commands;
}

int answerBytesOf(const std::vector<std::uint8_t>& fillerCommand) {
    return fillerCommand.front() == stk500::getParameter ? 1 : 0;
}

}  // namespace pelorin
