#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pelorin {

// What a link can do besides carrying frames of four bytes with at most a one-byte answer, one
// thing each.
struct LinkAbilities {
    // The host times every clock phase and every wait by the time base measured for this
    // machine (useTimeBase), so the run measures it; a programmer with a clock of its own does
    // not need it.
    bool needsTimeBase = false;
    // The link sets the device's SCK itself and takes the crystal's pace (useCrystalPace) where
    // the run knows the target's crystal; without it, it keeps a clock slow enough for any.
    bool takesCrystalPace = false;
    // Several frames may be in flight at once (sent ahead of the answers still to come), so a
    // run of reads costs little more than one: the reads go in runs, not byte by byte.
    bool framesInFlight = false;
    // An answer of many bytes after the sent ones (a page read).
    bool longAnswers = false;
    // The AT89S8252's frames of three bytes; a programmer that takes whole 4-byte instructions
    // cannot send them.
    bool threeByteFrames = false;

    bool operator==(const LinkAbilities&) const = default;
};

// One frame: the bytes sent, most significant bit first, then as many bytes shifted in as the
// answer holds while 0 bits go out. The device needs waitAfterUnits time-base units (10
// microseconds each) before it takes the next frame.
struct FrameExchange {
    std::span<const std::uint8_t> sent;
    std::span<std::uint8_t> answer;
    float waitAfterUnits = 0.0f;
};

// The crystal's pace (PELORIN_CRYSTAL), for a link that sets its own SCK: each SCK phase, high
// and low, lasts at least sckPhaseNs, a bit two phases, and after RST rises the device gets
// settleNs before the first frame. A link with a few clock rates of its own takes the fastest
// whose phase is no shorter (highestSckHz).
struct CrystalPace {
    std::uint64_t sckPhaseNs;
    std::uint64_t settleNs;

    // The fastest SCK whose phases last at least sckPhaseNs, rounded down to whole Hz.
    constexpr std::uint64_t highestSckHz() const {
        return sckPhaseNs == 0 ? UINT64_MAX : 1'000'000'000ULL / (2 * sckPhaseNs);
    }

    bool operator==(const CrystalPace&) const = default;
};

// The bytes a frame sends, most significant bit first; for a read, the sent part without the
// byte that carries the answer.
struct FrameBytes {
    std::array<std::uint8_t, 4> bytes{};
    std::uint8_t length = 0;

    std::span<const std::uint8_t> view() const { return std::span(bytes.data(), length); }
    bool operator==(const FrameBytes&) const = default;
};

// Code bytes read in one request: bytes[i] is the byte at firstAddress + i. frames are what the
// device is sent for them, in order, each followed by answerBytesEach bytes shifted in while 0
// bits go out; their answers in order fill bytes (one read frame a byte, or one page read per
// 256 bytes). No frame needs a wait after it.
struct ReadBlock {
    std::uint16_t firstAddress = 0;
    std::span<const FrameBytes> frames;
    std::size_t answerBytesEach = 1;
    std::span<std::uint8_t> bytes;
};

// The frames a read block stands for, each answering its share of the bytes: for a link that
// sends a block it does not carry whole frame by frame.
inline std::vector<FrameExchange> framesOf(const ReadBlock& block) {
    std::vector<FrameExchange> frames;
    frames.reserve(block.frames.size());
    for (std::size_t index = 0; index < block.frames.size(); ++index)
        frames.push_back(
            {.sent = block.frames[index].view(),
             .answer = block.bytes.subspan(index * block.answerBytesEach, block.answerBytesEach)});
    return frames;
}

// One byte of a write block, all a programmer needs to write and verify it without knowing the
// part.
struct BlockByte {
    FrameBytes write;  // the whole write frame; none (length 0): not written, one read decides
    std::uint64_t waitAfterWriteNs = 0;  // after the write frame, before the first read-back
    FrameBytes read;                     // the read frame's sent bytes; the next byte answers
    std::uint8_t expected = 0;           // the byte verifies once a read-back answers this
};

// When the bytes that did not read back equal at once are read again.
enum class BlockPolling {
    // Each byte before the next byte's write: the part shows the end of a write only by
    // answering with the new data.
    beforeNextByte,
    // Once every byte has been written and read back once, in address order: the part has
    // waited out each write (waitAfterWriteNs) and takes the next frame at once.
    afterEveryByte,
};

// Bytes written and verified in one request. A byte that does not answer its value at its
// first read-back is read again (polling, as BlockPolling says when) until it does or
// verifyWindowNs have passed since its polling began; only a read sent after the window has
// passed may fail it, never one sent before (a programmer held up between its reads). A byte
// without a write frame is read once. The first byte, in address order, that does not verify
// ends the block; bytes after it that were written stay written.
struct WriteBlock {
    std::uint16_t firstAddress = 0;
    std::span<const BlockByte> bytes;
    BlockPolling polling = BlockPolling::beforeNextByte;
    std::uint64_t verifyWindowNs = 0;
};

// The block paths a programmer may offer beside frames, for one that moves many bytes in one
// transfer or one command: the device commands then hand it whole runs of bytes. A programmer
// may carry reads and not writes, or both. The part's rules (what each byte's frames are, the
// waits, which bytes are not written) stay with the device commands, which fill the blocks.
class IspBlockReads {
public:
    virtual ~IspBlockReads() = default;

    // Fills block.bytes.
    virtual void readBlock(const ReadBlock& block) = 0;
};

class IspBlockWrites {
public:
    virtual ~IspBlockWrites() = default;

    // Returns how many bytes from the first verified: block.bytes.size() when all did.
    virtual std::size_t writeBlock(const WriteBlock& block) = 0;
};

// The device's serial programming interface as the device commands see it: whole frames in,
// the bytes shifted in back out, and where the link offers it, whole blocks of bytes. A
// bit-banged link drives the lines itself; a programmer that takes whole instructions (an
// Arduino running ArduinoISP) carries each frame as one command.
class IspLink {
public:
    virtual ~IspLink() = default;

    virtual LinkAbilities abilities() const = 0;

    // The time base measured for this machine (timeBase passes of the delay loop last 10
    // microseconds), given once it is known and before the first frame, to a link that needs
    // it (needsTimeBase).
    virtual void useTimeBase(float /*timeBase*/) {}

    // The crystal's pace, given to a link that sets its own SCK (takesCrystalPace) when the run
    // knows the target's crystal, as soon as it knows the part: before the first frame, or
    // where the part is found by its signature, after the frames that read it, which the link
    // sends on a clock slow enough for every part.
    virtual void useCrystalPace(const CrystalPace& /*pace*/) {}

    // Resets the target into programming mode: RST pulsed and left high, then the settle time,
    // so that the next frame is the first the device takes.
    virtual void enterProgramming() = 0;

    // The frames in order, each followed by its wait; returns once every answer is in. A link
    // with framesInFlight may send frames ahead of the answers still to come.
    virtual void exchange(std::span<FrameExchange> frames) = 0;

    // The block paths, where the link carries blocks whole; nothing where the device commands
    // send frames.
    virtual IspBlockReads* blockReads() { return nullptr; }
    virtual IspBlockWrites* blockWrites() { return nullptr; }

    // RST low and every line low (or let go): the target runs its own program.
    virtual void releaseTarget() = 0;
};

}  // namespace pelorin
