#include "links/arduino/board_link.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "links/arduino/arduino_refusals.h"
#include "links/arduino/firmware_codec.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using std::chrono::microseconds;
using std::chrono::nanoseconds;

// Requests are kept this small, so that the board carries out one while the next comes in. A
// run starts with smaller ones, each no longer on the line than the board's work before it,
// so that the board starts soon after the line does and never waits for the next.
constexpr std::size_t runBodies[] = {24, 64, 160};

std::size_t bodyFor(std::size_t request) {
    return runBodies[std::min(request, std::size(runBodies) - 1)];
}

// The board's time for a frame of SCK at 50 kHz, the slowest it is told: 4 bytes of 8 bits of
// two phases of 10 us, and its own handling.
constexpr nanoseconds longestFrame = 700us;

std::uint32_t microsecondsOf(float timeBaseUnits) {
    return static_cast<std::uint32_t>(std::ceil(timeBaseUnits * 10.0f));
}

std::uint32_t microsecondsUp(std::uint64_t nanoseconds) {
    return static_cast<std::uint32_t>((nanoseconds + 999) / 1000);
}

nanoseconds exchangeWork(const ExchangeRequest& request, std::size_t frames) {
    return microseconds(request.waitsUs()) + longestFrame * static_cast<std::int64_t>(frames) +
           longestFrame * static_cast<std::int64_t>(request.answerBytes() / 4 + 1);
}

// Each item's write, wait and read, and at worst the window of the one that fails and ends it.
nanoseconds blockWork(const BoardBlockShape& shape, std::size_t items) {
    return (microseconds(shape.writeWaitUs) + 2 * longestFrame) * static_cast<std::int64_t>(items) +
           microseconds(shape.windowUs) + longestFrame;
}

BoardBlockShape shapeOf(const BlockByte& byte, const WriteBlock& block) {
    return {.writeBytes = byte.write.length,
            .readBytes = byte.read.length,
            .pollAfterEveryByte = block.polling == BlockPolling::afterEveryByte,
            .readXor = static_cast<std::uint8_t>(byte.write.bytes[0] ^ byte.read.bytes[0]),
            .writeWaitUs = microsecondsUp(byte.waitAfterWriteNs),
            .windowUs = microsecondsUp(block.verifyWindowNs)};
}

// The shape of a request comes from its first byte that writes (one that only reads has no
// write frame to tell it), or from the first where none does.
const BlockByte& writingByteFrom(const WriteBlock& block, std::size_t first) {
    for (std::size_t index = first; index < block.bytes.size(); ++index)
        if (block.bytes[index].write.length > 0) return block.bytes[index];
    return block.bytes[first];
}

// A byte that writes nothing fits any shape whose read frame is as long as its.
bool fitsShape(const BlockByte& byte, const BoardBlockShape& shape, const WriteBlock& block) {
    if (byte.read.length != shape.readBytes) return false;
    if (byte.write.length == 0) return true;
    const BoardBlockShape own = shapeOf(byte, block);
    return own.writeBytes == shape.writeBytes && own.writeWaitUs == shape.writeWaitUs;
}

}  // namespace

BoardLink::~BoardLink() {
    try {
        releaseTarget();
    } catch (...) {
        // The run is over already; what went wrong was reported where it happened.
    }
}

LinkAbilities BoardLink::abilities() const {
    return {.needsTimeBase = false,
            .takesCrystalPace = true,
            .framesInFlight = true,
            .longAnswers = true,
            .threeByteFrames = true};
}

// The pace may come once the part is known by its signature, in programming mode: the board
// takes the new SCK at once, between two frames.
void BoardLink::useCrystalPace(const CrystalPace& pace) {
    pace_ = pace;
    if (inProgramming_)
        guarded([&] {
            setTarget(static_cast<std::uint32_t>(pace.sckPhaseNs), microsecondsUp(pace.settleNs));
        });
}

void BoardLink::setTarget(std::uint32_t phaseNs, std::uint32_t settleUs) {
    // Every part here holds its RST high for programming.
    line_.send(setTargetBody(true, phaseNs, settleUs), longestFrame, [](auto) {});
    line_.receiveAll();
}

void BoardLink::enterProgramming() {
    const std::uint32_t phaseNs =
        pace_ ? static_cast<std::uint32_t>(pace_->sckPhaseNs) : unpacedPhaseNs;
    const std::uint32_t settleUs = pace_ ? microsecondsUp(pace_->settleNs) : unpacedSettleUs;
    guarded([&] {
        setTarget(phaseNs, settleUs);
        const std::uint8_t enter[] = {firmware::commandEnterProgramming};
        line_.send(enter, microseconds(settleUs) + 1ms, [](auto) {});
        line_.receiveAll();
        inProgramming_ = true;
    });
}

// The frames in requests as large as the board takes, sent ahead; each answer's bytes are
// shared out to the frames of its request in order.
void BoardLink::exchange(std::span<FrameExchange> frames) {
    if (!inProgramming_) throw std::logic_error("frame outside programming mode");
    guarded([&] {
        std::size_t first = 0;
        for (std::size_t requests = 0; first < frames.size(); ++requests) {
            ExchangeRequest request(bodyFor(requests));
            std::size_t end = first;
            while (end < frames.size() &&
                   request.add({.sent = frames[end].sent,
                                .answerBytes = frames[end].answer.size(),
                                .waitUs = microsecondsOf(frames[end].waitAfterUnits)}))
                ++end;
            if (end == first) throw std::logic_error("a frame larger than the board takes");
            const auto answered = frames.subspan(first, end - first);
            line_.send(request.body(), exchangeWork(request, answered.size()),
                       [answered](std::span<const std::uint8_t> bytes) {
                           for (FrameExchange& frame : answered) {
                               std::copy_n(bytes.begin(), frame.answer.size(),
                                           frame.answer.begin());
                               bytes = bytes.subspan(frame.answer.size());
                           }
                       });
            first = end;
        }
        line_.receiveAll();
    });
}

void BoardLink::readBlock(const ReadBlock& block) {
    if (!inProgramming_) throw std::logic_error("block outside programming mode");
    std::vector<FrameExchange> frames = framesOf(block);
    exchange(frames);
}

// Requests of one shape each, all sent ahead. Where a byte is polled before the next one's
// write, each request after the first goes on with the block: after a byte that failed the
// board writes nothing more, as with frames.
std::size_t BoardLink::writeBlock(const WriteBlock& block) {
    if (!inProgramming_) throw std::logic_error("block outside programming mode");
    const bool stopsAtFailure = block.polling == BlockPolling::beforeNextByte;
    std::optional<std::size_t> failed;
    guarded([&] {
        std::size_t first = 0;
        for (std::size_t requests = 0; first < block.bytes.size(); ++requests) {
            BoardBlockShape shape = shapeOf(writingByteFrom(block, first), block);
            shape.goesOn = stopsAtFailure && first > 0;
            WriteBlockRequest request(shape, bodyFor(requests));
            std::size_t end = first;
            while (end < block.bytes.size() && fitsShape(block.bytes[end], shape, block) &&
                   request.add({.write = block.bytes[end].write.view(),
                                .read = block.bytes[end].read.view(),
                                .expected = block.bytes[end].expected}))
                ++end;
            if (end == first) throw std::logic_error("a block byte larger than the board takes");
            const std::size_t items = end - first;
            line_.send(request.body(), blockWork(shape, items),
                       [&failed, first, items](std::span<const std::uint8_t> answer) {
                           const std::size_t verified =
                               answer.size() == 2 ? answer[0] | answer[1] << 8 : 0;
                           if (verified < items && !failed) failed = first + verified;
                       });
            first = end;
        }
        line_.receiveAll();
    });
    return failed.value_or(block.bytes.size());
}

// After a fault the board may still be busy with requests sent ahead, or the line garbled: the
// release is sent all the same, and whatever comes of it is taken.
void BoardLink::releaseTarget() {
    if (!inProgramming_ || lost_) return;
    inProgramming_ = false;
    const std::uint8_t release[] = {firmware::commandRelease};
    if (!outOfStep_) {
        guarded([&] {
            line_.send(release, longestFrame, [](auto) {});
            line_.receiveAll();
        });
        return;
    }
    try {
        line_.send(release, longestFrame, [](auto) {});
        line_.receiveAll();
    } catch (const BoardLine::Failure& failure) {
        lost_ = failure.fault == BoardLine::Fault::lost;
        line_.forget();
    }
}

template <typename Run>
auto BoardLink::guarded(Run run) -> decltype(run()) {
    try {
        return run();
    } catch (const BoardLine::Failure& failure) {
        line_.forget();
        outOfStep_ = true;
        fail(failure);
    } catch (...) {
        // A stop signal unwinds past the answers still due: the way out takes them, but the
        // places they were meant for are gone.
        line_.dropTakers();
        throw;
    }
}

void BoardLink::fail(const BoardLine::Failure& failure) {
    switch (failure.fault) {
        case BoardLine::Fault::lost: lost_ = true; throw lineLostRefusal(device_);
        case BoardLine::Fault::silent: throw silentSketchRefusal(device_);
        case BoardLine::Fault::garbled: throw garbledAnswerRefusal(failure.answer);
        case BoardLine::Fault::refused: throw refusedRequestRefusal(failure.status);
    }
    throw std::logic_error("unknown line fault");
}

}  // namespace pelorin
