#include "links/usbasp/usbasp_link.h"

#include <algorithm>
#include <stdexcept>

#include "links/usbasp/usbasp_protocol.h"
#include "links/usbasp/usbasp_refusals.h"
#include "links/usbasp/usbasp_sck.h"
#include "os/stop_signals.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

constexpr auto requestLimit = 1000ms;
// ENABLEPROG steps a failing code down to 500 Hz, three tries at each: about 1.6 s from the
// fastest code.
constexpr auto enableLimit = 5000ms;
constexpr auto waitSlice = 20ms;

// Transfers queued ahead of their answers: far more than the round trip of the host takes on
// a bus that serves one control transfer per millisecond.
constexpr std::size_t window = 16;

// A low-speed bus (1.5 Mbit/s) cannot bring the next frame to the part sooner than this after
// the end of the last one, whenever the host submits it: the last transfer's data stage (IN,
// DATA1, ACK: 125 bits), its status stage (OUT, empty DATA1, ACK: 93 bits) and the next one's
// setup stage (SETUP, DATA0 with 8 bytes, ACK: 157 bits) come between, 375 bits with the least
// gaps, 250 us; a little is left off for rounding. A frame's wait is held for the rest of it
// from the moment its transfer completes.
constexpr std::chrono::nanoseconds lowSpeedFrameGap = 240us;

}  // namespace

UsbaspLink::~UsbaspLink() {
    try {
        if (programmer_.opened()) releaseTarget();
    } catch (...) {
        // The run is over already; what went wrong was reported where it happened.
    }
}

void UsbaspLink::useCrystalPace(const CrystalPace& pace) {
    programmer_.setSckCode(sckCodeForPhase(pace.sckPhaseNs));
}

void UsbaspLink::enterProgramming() {
    if (lost_) fail({UsbFault::gone});
    programming_ = false;
    holdUntil_.reset();
    const auto code = static_cast<std::uint16_t>(programmer_.sckCode());
    if (request(usbasp::vendorIn(usbasp::setIspSck, code, 0, 1), requestLimit) !=
        std::vector<std::uint8_t>{0})
        throw strangeAnswerRefusal("SETISPSCK");
    programmer_.noteConnected();
    request(usbasp::vendorIn(usbasp::connect), requestLimit);
    const std::vector<std::uint8_t> enabled =
        request(usbasp::vendorIn(usbasp::enableProg, 0, 0, 1), enableLimit);
    if (enabled == std::vector<std::uint8_t>{0}) {
        programming_ = true;
        return;
    }
    if (enabled == std::vector<std::uint8_t>{1}) refuseSilentPart();
    throw strangeAnswerRefusal("ENABLEPROG");
}

// The releases before dioannidis 1.11 never hold RST high: on them an AT89 part cannot answer.
void UsbaspLink::refuseSilentPart() {
    const UsbDeviceEntry& entry = programmer_.entry();
    if (entry.release < usbasp::firstAt89Release) throw oldFirmwareRefusal(entry);
    throw partSilentRefusal();
}

void UsbaspLink::exchange(std::span<FrameExchange> frames) {
    // A frame outside programming mode would hang the firmware until it is unplugged.
    if (!programming_) throw std::logic_error("frame outside programming mode");
    try {
        for (const FrameExchange& frame : frames) {
            if (waitPending_) takeAll();
            if (holdUntil_) {
                sleepUntilOrStopped(*holdUntil_);
                holdUntil_.reset();
            }
            while (pending_.size() >= window) takeOldest();
            submitFrame(frame);
        }
        takeAll();
    } catch (const UsbFailure& failure) {
        dropPending();
        fail(failure);
    } catch (...) {
        // A stop signal unwinds past the frames whose answers are still due.
        dropPending();
        throw;
    }
}

// The bytes sent, then 0 bits while the answer comes: four bytes in all, the answer at most the
// last of them.
void UsbaspLink::submitFrame(const FrameExchange& frame) {
    if (frame.sent.size() + frame.answer.size() != 4 || frame.answer.size() > 1)
        throw std::logic_error("TRANSMIT carries 4-byte frames with at most a 1-byte answer");
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    std::copy(frame.sent.begin(), frame.sent.end(), bytes);
    programmer_.device().submit(usbasp::transmitFrame(bytes), {}, requestLimit);
    const auto wait =
        std::chrono::nanoseconds(static_cast<std::int64_t>(frame.waitAfterUnits * 10'000.0f));
    pending_.push_back({frame.answer, wait});
    if (wait.count() > 0) waitPending_ = true;
}

void UsbaspLink::takeOldest() {
    std::vector<std::uint8_t> data;
    while (!programmer_.device().awaitOldest(waitSlice, data)) throwIfStopRequested();
    const Pending taken = pending_.front();
    pending_.pop_front();
    if (data.size() != 4) throw strangeAnswerRefusal("TRANSMIT");
    std::copy(data.end() - static_cast<std::ptrdiff_t>(taken.answer.size()), data.end(),
              taken.answer.begin());
    if (taken.waitAfter.count() > 0) {
        const bool lowSpeed = programmer_.entry().speed == UsbSpeed::low;
        const auto hold = taken.waitAfter - (lowSpeed ? lowSpeedFrameGap : 0ns);
        holdUntil_ = Clock::now() + std::max(hold, std::chrono::nanoseconds(0));
        waitPending_ = false;
    }
}

void UsbaspLink::takeAll() {
    while (!pending_.empty()) takeOldest();
}

std::vector<std::uint8_t> UsbaspLink::request(const UsbControlSetup& setup,
                                              std::chrono::milliseconds limit) {
    try {
        return transferNow(programmer_.device(), setup, limit);
    } catch (const UsbFailure& failure) {
        fail(failure);
    }
}

void UsbaspLink::dropPending() {
    if (!pending_.empty() && !lost_) programmer_.device().cancelAll();
    pending_.clear();
    waitPending_ = false;
}

void UsbaspLink::releaseTarget() {
    programming_ = false;
    pending_.clear();
    waitPending_ = false;
    programmer_.disconnect();
}

void UsbaspLink::fail(const UsbFailure& failure) {
    if (failure.fault == UsbFault::gone) {
        lost_ = true;
        programmer_.noteLost();
    }
    throw usbRunRefusal(failure);
}

}  // namespace pelorin
