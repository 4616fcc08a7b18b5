#pragma once

#include <chrono>
#include <deque>
#include <optional>

#include "links/usbasp/usbasp_programmer.h"
#include "platform/isp_link.h"

namespace pelorin {

// The device's serial programming interface through a USBasp: every 4-byte frame is one
// TRANSMIT, a vendor control transfer whose setup carries the frame and whose data stage brings
// back the four bytes shifted in. The firmware times its own SCK (SETISPSCK, from the crystal's
// pace) and holds RST itself (CONNECT, ENABLEPROG), so the link needs no time base; it carries
// no 3-byte frames and no long answers. Frames go out ahead of their answers, queued as
// asynchronous transfers, so that the bus and not the host's round trips bounds a run; a
// frame's wait (the write cycle) still passes on the part before the next frame reaches it.
//
// The firmware has two traps that the link never walks into: an ISP request before the first
// CONNECT resets it, and a TRANSMIT unless ENABLEPROG answered 0 since the last CONNECT waits
// for ever on its SPI unit. Every transfer has a time limit; a USBasp that goes away or stops
// answering ends the run with a Refusal of one line.
class UsbaspLink : public IspLink {
public:
    // The programmer is claimed before the first frame; it outlives the link.
    explicit UsbaspLink(UsbaspProgrammer& programmer) : programmer_(programmer) {}
    // Disconnects if the run did not, so the target runs.
    ~UsbaspLink() override;

    LinkAbilities abilities() const override {
        return {.takesCrystalPace = true, .framesInFlight = true};
    }
    // The fastest SCK code whose phases last the pace's phase.
    void useCrystalPace(const CrystalPace& pace) override;
    // SETISPSCK, CONNECT, ENABLEPROG. A part that does not answer is refused, naming the
    // firmware to flash where the USBasp's own is too old for an AT89 part.
    void enterProgramming() override;
    void exchange(std::span<FrameExchange> frames) override;
    // DISCONNECT: every pin an input, the target runs its program (the programmer's release
    // sends it too, for a run that ended on an error).
    void releaseTarget() override;

private:
    using Clock = std::chrono::steady_clock;

    // A frame whose answer is still to come: where it goes, and the wait after it.
    struct Pending {
        std::span<std::uint8_t> answer;
        std::chrono::nanoseconds waitAfter;
    };

    void submitFrame(const FrameExchange& frame);
    void takeOldest();
    void takeAll();
    std::vector<std::uint8_t> request(const UsbControlSetup& setup,
                                      std::chrono::milliseconds limit);
    void dropPending();
    [[noreturn]] void fail(const UsbFailure& failure);
    [[noreturn]] void refuseSilentPart();

    UsbaspProgrammer& programmer_;
    bool programming_ = false;  // ENABLEPROG answered 0 since the last CONNECT
    bool lost_ = false;         // the device went away: nothing more is sent
    std::deque<Pending> pending_;
    bool waitPending_ = false;  // a frame with a wait is among the pending ones
    std::optional<Clock::time_point> holdUntil_;
};

}  // namespace pelorin
