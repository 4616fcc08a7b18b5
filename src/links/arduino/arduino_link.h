#pragma once

#include <optional>

#include "links/arduino/arduino_sketch.h"
#include "platform/isp_link.h"

namespace pelorin {

// The device's serial programming interface through an Arduino that runs the ArduinoISP sketch,
// over its USB serial port: every 4-byte frame is one universal instruction (56, the four bytes,
// 20; answered 14, the byte shifted in during the fourth, 10). The sketch takes whole 4-byte
// instructions and times its own SPI clock, so the link has no 3-byte frames and needs no time
// base. Frames go out ahead of their answers, as far as the sketch's 64-byte receive buffer
// safely takes them; a frame's wait still passes on the part before the next frame reaches it
// (links/arduino/sketch_pacing.h). Code bytes read with Read Code Byte go through the sketch's
// page read, which sends just that instruction for each address. A fault during the run (the
// device gone, an answer out of step or none) raises a Refusal of one line.
class ArduinoLink : public IspLink, public IspBlockReads {
public:
    // The sketch is opened before the first frame; it outlives the link.
    explicit ArduinoLink(ArduinoSketch& sketch) : sketch_(sketch) {}
    // Leaves programming mode if the run did not, so the target runs.
    ~ArduinoLink() override;

    // Known before a link is made, so that a setting can be judged by the parts it carries.
    static constexpr LinkAbilities linkAbilities{.framesInFlight = true};

    LinkAbilities abilities() const override { return linkAbilities; }
    // Enters programming mode; a second call leaves it first, so that the sketch gives the part
    // a fresh reset pulse.
    void enterProgramming() override;
    void exchange(std::span<FrameExchange> frames) override;
    IspBlockReads* blockReads() override { return this; }
    void readBlock(const ReadBlock& block) override;
    // Leaves programming mode: the sketch lets RST go low and SCK and MOSI float.
    void releaseTarget() override;

private:
    void sendFrame(const FrameExchange& frame);
    void readPages(std::uint16_t firstAddress, std::span<std::uint8_t> bytes);
    template <typename Commands>
    void onTheLine(Commands commands);
    void holdUntilDue();
    void sendFillers(int fillerBytes);
    void makeRoom(int commandBytes);
    void command(std::span<const std::uint8_t> bytes);
    void leaveProgramming();
    void leaveAfterOutOfStep();
    [[noreturn]] void fail(const SketchLine::Failure& failure);

    ArduinoSketch& sketch_;
    bool inProgramming_ = false;
    bool lost_ = false;       // the device went away: nothing more is sent
    bool outOfStep_ = false;  // the answers went out of step: only the way out is sent
    std::optional<SketchLine::Clock::time_point> holdUntil_;
};

}  // namespace pelorin
