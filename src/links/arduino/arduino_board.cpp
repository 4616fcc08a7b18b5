#include "links/arduino/arduino_board.h"

#include <stdexcept>

#include "links/arduino/arduino_refusals.h"
#include "platform/port_refusal.h"

namespace pelorin {

void ArduinoBoard::claim(const PortPlace&) {
    found_ = findOwnFirmware(device_);
    if (!found_) {
        sketch_.open();
        sketchClaimed_ = true;
        return;
    }
    if (found_->version.protocol != firmware::protocolVersion)
        throw firmwareProtocolRefusal(device_, found_->version.protocol);
    line_.emplace(*found_->port, found_->baudRate);
    boardLink_.emplace(*line_, device_);
}

std::string ArduinoBoard::shownName() const {
    if (sketchClaimed_) return sketch_.shownName();
    return "Arduino " + shownText(device_) + ", " + std::to_string(found_->baudRate) +
           " Baud, pelorin-Firmware " + std::to_string(found_->version.major) + "." +
           std::to_string(found_->version.minor);
}

IspLink* ArduinoBoard::claimedLink() {
    if (sketchClaimed_) return &sketchLink_;
    if (boardLink_) return &*boardLink_;
    return nullptr;
}

LinkAbilities ArduinoBoardLink::abilities() const {
    if (IspLink* link = board_.claimedLink()) return link->abilities();
    return {.takesCrystalPace = true,
            .framesInFlight = true,
            .longAnswers = true,
            .threeByteFrames = true};
}

// A run that ends before the claim has nothing to let go.
void ArduinoBoardLink::releaseTarget() {
    if (IspLink* link = board_.claimedLink()) link->releaseTarget();
}

void ArduinoBoardLink::useCrystalPace(const CrystalPace& pace) {
    pace_ = pace;
    paceGiven_ = false;
    if (board_.claimedLink()) claimed();
}

IspLink& ArduinoBoardLink::claimed() const {
    IspLink* link = board_.claimedLink();
    if (link == nullptr) throw std::logic_error("the Arduino's link before its claim");
    if (pace_ && !paceGiven_) {
        link->useCrystalPace(*pace_);
        paceGiven_ = true;
    }
    return *link;
}

}  // namespace pelorin
