#pragma once

#include <optional>
#include <string>

#include "links/arduino/arduino_link.h"
#include "links/arduino/arduino_sketch.h"
#include "links/arduino/board_line.h"
#include "links/arduino/board_link.h"
#include "links/arduino/own_firmware.h"
#include "platform/isp_link.h"
#include "platform/programmer_port.h"

namespace pelorin {

// An Arduino on its serial device, with either firmware: pelorin's own, asked for first, or
// else the ArduinoISP sketch, found and spoken to exactly as before. The programmer's port;
// the link it claimed is the one the run speaks through (ArduinoBoardLink).
class ArduinoBoard : public ProgrammerPort {
public:
    ArduinoBoard(std::string device, std::uint32_t sketchBaudRate, SketchDevice sketchDevice)
        : device_(device), sketch_(std::move(device), sketchBaudRate, sketchDevice) {}

    void claim(const PortPlace& place) override;
    // "Arduino /dev/ttyACM0, 1000000 Baud, pelorin-Firmware 1.0", or the sketch's row.
    std::string shownName() const override;

    // The link of the firmware that answered; nothing before the claim.
    IspLink* claimedLink();

private:
    std::string device_;
    ArduinoSketch sketch_;
    ArduinoLink sketchLink_{sketch_};
    std::optional<FoundFirmware> found_;
    std::optional<BoardLine> line_;
    std::optional<BoardLink> boardLink_;
    bool sketchClaimed_ = false;
};

// The run's link to the Arduino: the claimed firmware's. Before the claim it says what either
// may do, so that no setting is refused for a firmware that has not been asked yet.
class ArduinoBoardLink : public IspLink {
public:
    explicit ArduinoBoardLink(ArduinoBoard& board) : board_(board) {}

    LinkAbilities abilities() const override;
    // Kept for the firmware that answers: a pace may come before the claim.
    void useCrystalPace(const CrystalPace& pace) override;
    void enterProgramming() override { claimed().enterProgramming(); }
    void exchange(std::span<FrameExchange> frames) override { claimed().exchange(frames); }
    IspBlockReads* blockReads() override { return claimed().blockReads(); }
    IspBlockWrites* blockWrites() override { return claimed().blockWrites(); }
    void releaseTarget() override;

private:
    IspLink& claimed() const;

    ArduinoBoard& board_;
    std::optional<CrystalPace> pace_;
    mutable bool paceGiven_ = false;
};

}  // namespace pelorin
