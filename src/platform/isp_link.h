#pragma once

#include <cstdint>
#include <span>

namespace pelorin {

// What a link can carry besides frames of four bytes with at most a one-byte answer.
struct LinkAbilities {
    bool threeByteFrames;  // the AT89S8252's frames; a programmer that takes whole 4-byte
                           // instructions cannot send them
    bool longAnswers;      // an answer of many bytes after the sent ones (a page read)
    bool hostTimesClock;   // the host times every clock phase, so it needs the time base; a
                           // programmer with a clock of its own does not
};

// One frame: the bytes sent, most significant bit first, then as many bytes shifted in as the
// answer holds while 0 bits go out. Values of 256 and above go out as eight 0 bits (the default
// part's commands for addresses 8192 to 8200). The device needs waitAfterUnits time-base units
// (10 microseconds each) before it takes the next frame.
struct FrameExchange {
    std::span<const std::int16_t> sent;
    std::span<std::uint8_t> answer;
    float waitAfterUnits = 0.0f;
};

// How a link whose host times the clock paces the device by its crystal (PELORIN_CRYSTAL) in
// place of the time base: each SCK phase, high and low, lasts at least sckPhaseNs, a bit two
// phases, and after RST rises the device gets settleNs before the first frame.
struct CrystalPace {
    std::uint64_t sckPhaseNs;
    std::uint64_t settleNs;

    bool operator==(const CrystalPace&) const = default;
};

// The device's serial programming interface as the device commands see it: whole frames in,
// the bytes shifted in back out. A bit-banged link drives the lines itself; a programmer that
// takes whole instructions (an Arduino running ArduinoISP) carries each frame as one command.
class IspLink {
public:
    virtual ~IspLink() = default;

    virtual LinkAbilities abilities() const = 0;

    // The time base measured for this machine (timeBase passes of the delay loop last 10
    // microseconds), given once it is known and before the first frame. A link whose host
    // times the clock (hostTimesClock) times its phases and waits by it; others need not.
    virtual void useTimeBase(float /*timeBase*/) {}

    // The crystal's pace, given with the time base when the run knows the target's crystal. A
    // link with a clock of its own keeps it.
    virtual void useCrystalPace(const CrystalPace& /*pace*/) {}

    // Resets the target into programming mode: RST pulsed and left high, then the settle time,
    // so that the next frame is the first the device takes.
    virtual void enterProgramming() = 0;

    // The frames in order, each followed by its wait; returns once every answer is in. A link
    // may send frames ahead of the answers still to come.
    virtual void exchange(std::span<FrameExchange> frames) = 0;

    // RST low and every line low (or let go): the target runs its own program.
    virtual void releaseTarget() = 0;
};

}  // namespace pelorin
