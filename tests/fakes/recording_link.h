#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/isp_link.h"

namespace pelorin::testing {

// A frame as the link was handed it.
struct SeenFrame {
    std::vector<std::uint8_t> sent;
    std::size_t answerBytes = 0;
    float waitAfterUnits = 0.0f;

    bool operator==(const SeenFrame&) const = default;
};

// The device commands' side of the seam in sight: every frame in order with its wait, each
// batch as it was handed over, the entries into programming mode and the releases. answer
// fills a frame's answer from its sent bytes (0 bits, the bytes 00, when unset).
class RecordingLink : public IspLink {
public:
    using Answer =
        std::function<void(std::span<const std::uint8_t> sent, std::span<std::uint8_t> answer)>;

    LinkAbilities abilities() const override { return abilitiesShown; }
    void useTimeBase(float timeBase) override { timeBaseGiven = timeBase; }
    void useCrystalPace(const CrystalPace& pace) override { paceGiven = pace; }
    void enterProgramming() override {
        ++entries;
        entryFrameIndex.push_back(frames.size());
    }
    void exchange(std::span<FrameExchange> batch) override {
        batchSizes.push_back(batch.size());
        for (FrameExchange& frame : batch) {
            frames.push_back({{frame.sent.begin(), frame.sent.end()},
                              frame.answer.size(),
                              frame.waitAfterUnits});
            std::fill(frame.answer.begin(), frame.answer.end(), std::uint8_t{0});
            if (answer) answer(frame.sent, frame.answer);
        }
    }
    void releaseTarget() override { ++releases; }

    // The sent bytes of every frame, in order.
    std::vector<std::vector<std::uint8_t>> sentBytes() const {
        std::vector<std::vector<std::uint8_t>> sent;
        for (const SeenFrame& frame : frames) sent.push_back(frame.sent);
        return sent;
    }

    // The frames batch by batch, as each exchange handed them.
    std::vector<std::vector<SeenFrame>> batches() const {
        std::vector<std::vector<SeenFrame>> split;
        auto next = frames.begin();
        for (const std::size_t size : batchSizes) {
            split.emplace_back(next, next + static_cast<std::ptrdiff_t>(size));
            next += static_cast<std::ptrdiff_t>(size);
        }
        return split;
    }

    LinkAbilities abilitiesShown{};
    Answer answer;
    std::vector<SeenFrame> frames;
    std::vector<std::size_t> batchSizes;
    std::vector<std::size_t> entryFrameIndex;  // frames handed before each entry
    int entries = 0;
    int releases = 0;
    float timeBaseGiven = 0.0f;
    std::optional<CrystalPace> paceGiven;
};

}  // namespace pelorin::testing
