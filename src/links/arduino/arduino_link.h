#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "links/arduino/sketch_line.h"
#include "os/serial_port.h"
#include "platform/isp_link.h"

namespace pelorin {

// What the set device command tells the sketch. It looks only at the device code, and drives
// the target's RST active high for a code of E0h and above (AT89S51 E0h, AT89S52 E1h), active
// low below it as AVR parts need; the rest describes the part for commands this link never
// sends.
struct SketchDevice {
    std::uint8_t deviceCode = 0xE1;
    std::uint32_t flashBytes = 8192;
};

// The sketch's version as it reports it: hardware 2, software 1.18 for the sketch Arduino ships.
struct SketchVersion {
    std::uint8_t hardware = 0;
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
};

// The device's serial programming interface through an Arduino that runs the ArduinoISP sketch,
// over its USB serial port: every 4-byte frame is one universal instruction (56, the four bytes,
// 20; answered 14, the byte shifted in during the fourth, 10). The sketch takes whole 4-byte
// instructions and times its own SPI clock, so the link has no 3-byte frames and needs no time
// base. Frames go out ahead of their answers, as far as the sketch's 64-byte receive buffer
// safely takes them; a frame's wait still passes on the part before the next frame reaches it
// (links/arduino/sketch_pacing.h).
class ArduinoLink : public IspLink {
public:
    // Opens the serial device and finds the sketch: the Uno's boot loader, which the opening
    // starts, is waited out, the sync tried for a few seconds with what came before thrown away,
    // the sketch's version read and the part set. Raises Refusal (with the remedy) before any
    // frame is sent.
    ArduinoLink(const std::string& device, std::uint32_t baudRate, SketchDevice sketchDevice);
    // Leaves programming mode if the run did not, so the target runs; then closes.
    ~ArduinoLink() override;

    LinkAbilities abilities() const override { return {}; }
    // Enters programming mode; a second call leaves it first, so that the sketch gives the part
    // a fresh reset pulse.
    void enterProgramming() override;
    void exchange(std::span<FrameExchange> frames) override;
    // Leaves programming mode: the sketch lets RST go low and SCK and MOSI float.
    void releaseTarget() override;

    const SketchVersion& version() const { return version_; }

private:
    void findSketch();
    bool trySync();
    void readVersion();
    void setDevice();
    void sendFrame(const FrameExchange& frame);
    void sendFillers(int fillerBytes);
    void makeRoom(int commandBytes);
    void command(std::span<const std::uint8_t> bytes, int answerBytes = 0,
                 std::uint8_t* answer = nullptr);
    void leaveProgramming();
    void leaveAfterOutOfStep();
    [[noreturn]] void fail(const SketchLine::Failure& failure);

    std::string device_;
    std::uint32_t baudRate_;
    SketchDevice sketchDevice_;
    SerialPort port_;
    SketchLine line_;
    SketchVersion version_;
    bool opened_ = false;  // the sketch answered and knows the part
    bool inProgramming_ = false;
    bool lost_ = false;       // the device went away: nothing more is sent
    bool outOfStep_ = false;  // the answers went out of step: only the way out is sent
    std::optional<SketchLine::Clock::time_point> holdUntil_;
};

}  // namespace pelorin
