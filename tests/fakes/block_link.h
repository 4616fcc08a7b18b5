#pragma once

#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/isp_link.h"

namespace pelorin::testing {

// A programmer that carries blocks whole, as a firmware of its own does: it knows no part and
// does each block as the block says, frame by frame to the device through the link beneath,
// timing the waits and the verify window on its own clock (clock's steady time), with no
// round trip to the device commands. Frames handed to it go through unchanged.
class BlockCarryingLink : public IspLink, public IspBlockReads, public IspBlockWrites {
public:
    BlockCarryingLink(IspLink& inner, Clock& clock) : inner_(inner), clock_(clock) {}

    LinkAbilities abilities() const override { return inner_.abilities(); }
    void useTimeBase(float timeBase) override { inner_.useTimeBase(timeBase); }
    void useCrystalPace(const CrystalPace& pace) override { inner_.useCrystalPace(pace); }
    void enterProgramming() override { inner_.enterProgramming(); }
    void exchange(std::span<FrameExchange> frames) override {
        framesHanded += frames.size();
        inner_.exchange(frames);
    }
    IspBlockReads* blockReads() override { return this; }
    IspBlockWrites* blockWrites() override { return this; }
    void releaseTarget() override { inner_.releaseTarget(); }

    void readBlock(const ReadBlock& block) override {
        ++readBlocks;
        std::vector<FrameExchange> frames = framesOf(block);
        inner_.exchange(frames);
    }

    std::size_t writeBlock(const WriteBlock& block) override {
        ++writeBlocks;
        std::vector<bool> equal(block.bytes.size());
        for (std::size_t index = 0; index < block.bytes.size(); ++index) {
            const BlockByte& byte = block.bytes[index];
            if (byte.write.length > 0) send(byte.write, byte.waitAfterWriteNs);
            if (block.polling == BlockPolling::beforeNextByte && byte.write.length > 0) {
                if (!polled(byte, block.verifyWindowNs)) return index;
                equal[index] = true;
                continue;
            }
            equal[index] = read(byte) == byte.expected;
            if (!equal[index] && block.polling == BlockPolling::beforeNextByte) return index;
        }
        for (std::size_t index = 0; index < block.bytes.size(); ++index) {
            if (equal[index]) continue;
            const BlockByte& byte = block.bytes[index];
            if (byte.write.length == 0 || !polled(byte, block.verifyWindowNs)) return index;
        }
        return block.bytes.size();
    }

    std::size_t framesHanded = 0;
    int readBlocks = 0;
    int writeBlocks = 0;

private:
    void send(const FrameBytes& frame, std::uint64_t waitNs) {
        FrameExchange exchange{.sent = frame.view(),
                               .answer = {},
                               .waitAfterUnits = static_cast<float>(waitNs / 10'000.0)};
        inner_.exchange(std::span(&exchange, 1));
    }

    std::uint8_t read(const BlockByte& byte) {
        std::uint8_t answer = 0;
        FrameExchange exchange{
            .sent = byte.read.view(), .answer = std::span(&answer, 1), .waitAfterUnits = 0.0f};
        inner_.exchange(std::span(&exchange, 1));
        return answer;
    }

    // Until the byte answers its value; only a read sent after the window has passed fails it.
    bool polled(const BlockByte& byte, std::uint64_t windowNs) {
        const std::uint64_t start = clock_.steadyNanoseconds();
        bool windowPassed = false;
        for (;;) {
            const bool sentAfterWindow = windowPassed;
            const bool matched = read(byte) == byte.expected;
            windowPassed = clock_.steadyNanoseconds() - start > windowNs;
            if (matched) return true;
            if (sentAfterWindow) return false;
        }
    }

    IspLink& inner_;
    Clock& clock_;
};

}  // namespace pelorin::testing
