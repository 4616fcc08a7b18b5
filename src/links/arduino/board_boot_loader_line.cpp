#include "links/arduino/board_boot_loader_line.h"

#include "links/arduino/arduino_refusals.h"
#include "platform/port_refusal.h"
#include "util/hex_text.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

// Optiboot on the Uno, then the ATmegaBOOT of older Nanos and Duemilanoves.
constexpr std::uint32_t bootLoaderRates[] = {115200, 57600};

// The boot loader waits a second after the reset for its first command (its watchdog), and a
// byte at the wrong rate sends it to the application at once; each sync waits this long.
constexpr auto bootLoaderWindow = 900ms;
constexpr auto syncPatience = 100ms;
// The syncs that went unanswered may still be answered back to back: once the line has been
// quiet this long, every late answer has come.
constexpr auto quietTime = 30ms;

// The ATmega328P's signature, and the plain ATmega328's.
constexpr std::array<std::uint8_t, 3> atmega328p{0x1E, 0x95, 0x0F};
constexpr std::array<std::uint8_t, 3> atmega328{0x1E, 0x95, 0x14};

Refusal noBootLoaderRefusal(const std::string& device) {
    return portRefusal({
        "Der Boot-Lader des Arduino an " + shownText(device) + " antwortet nicht",
        "(115200 und 57600 Baud).",
        "Abhilfe: 10 \xE6"
        "F zwischen RESET und GND entfernen (sie verhindern den Neustart",
        "beim \x99"
        "ffnen); ein Board ohne Boot-Lader (mit einem Programmer beschrieben)",
        "bekommt ihn in der Arduino-IDE: Werkzeuge, Bootloader brennen;",
        "mit PELORIN_TTY die Schnittstelle des Arduino w\x84hlen.",
    });
}

Refusal sketchNotBootLoaderRefusal(const std::string& device) {
    return portRefusal({
        "An " + shownText(device) + " antwortet ArduinoISP, nicht der Boot-Lader: das",
        "Board startete beim \x99"
        "ffnen nicht neu.",
        "Abhilfe: 10 \xE6"
        "F zwischen RESET und GND entfernen, oder RESET dr\x81"
        "cken und",
        "pelorin sofort danach starten.",
    });
}

Refusal foreignBoardRefusal(const std::string& device, std::span<const std::uint8_t> signature) {
    return portRefusal({
        "Das Board an " + shownText(device) + " hat keinen ATmega328P (Signatur " +
            hexDigits(signature[0], 2) + " " + hexDigits(signature[1], 2) + " " +
            hexDigits(signature[2], 2) + ").",
        "Abhilfe: die Firmware ist f\x81r Uno und Nano (ATmega328P, 16 MHz).",
    });
}

}  // namespace

void ArduinoBootLoader::open() {
    for (const std::uint32_t baudRate : bootLoaderRates) {
        const Answer answer = tryRate(baudRate);
        if (answer == Answer::sketch) throw sketchNotBootLoaderRefusal(device_);
        if (answer == Answer::bootLoader) {
            baudRate_ = baudRate;
            checkSignature();
            readVersion();
            return;
        }
    }
    throw noBootLoaderRefusal(device_);
}

std::string ArduinoBootLoader::shownName() const {
    return "Arduino " + shownText(device_) + ", Boot-Lader " + std::to_string(version_[0]) + "." +
           std::to_string(version_[1]) + ", " + std::to_string(baudRate_) + " Baud, ATmega328P";
}

// Every opening resets the board (the kernel raises DTR, which the board's capacitor turns
// into a pulse on RESET), and the pulse is given once more where the line has modem lines,
// so that a board opened a moment ago starts its boot loader as well.
ArduinoBootLoader::Answer ArduinoBootLoader::tryRate(std::uint32_t baudRate) {
    line_.reset();
    serial_.reset();
    try {
        serial_.emplace(device_, baudRate);
    } catch (const SerialFailure& failure) {
        throw serialOpenRefusal(device_, failure, serialDevicesIn("/dev"));
    }
    serial_->pulseDataTerminalReady();
    line_.emplace(*serial_, baudRate);
    if (!syncWithinWindow()) return Answer::nothing;
    // Only the sketch answers the sign-on with its name; a boot loader answers it as any other
    // command it does not know.
    static constexpr std::uint8_t signOn[] = {stk500::signOn, stk500::endOfCommand};
    try {
        line_->send(signOn, 0);
        line_->receiveOldest(syncPatience);
    } catch (const SketchLine::Failure& failure) {
        if (failure.fault == SketchLine::Fault::lost) throw lineLostRefusal(device_);
        return failure.answer.size() > 1 && failure.answer[1] == 'A' ? Answer::sketch
                                                                     : Answer::nothing;
    }
    return Answer::bootLoader;
}

bool ArduinoBootLoader::syncWithinWindow() {
    static constexpr std::uint8_t sync[] = {stk500::getSync, stk500::endOfCommand};
    const auto giveUp = SketchLine::Clock::now() + bootLoaderWindow;
    while (SketchLine::Clock::now() < giveUp) {
        try {
            line_->forget();
            line_->send(sync, 0);
            line_->receiveOldest(syncPatience);
        } catch (const SketchLine::Failure& failure) {
            if (failure.fault == SketchLine::Fault::lost) throw lineLostRefusal(device_);
            continue;
        }
        std::array<std::uint8_t, 64> late{};
        try {
            while (serial_->read(late, SketchLine::Clock::now() + quietTime) != 0) {
            }
        } catch (const SerialFailure&) {
            throw lineLostRefusal(device_);
        }
        line_->forget();
        return true;
    }
    return false;
}

void ArduinoBootLoader::checkSignature() {
    static constexpr std::uint8_t read[] = {stk500::readSignature, stk500::endOfCommand};
    std::array<std::uint8_t, 3> signature{};
    command(read, static_cast<int>(signature.size()), signature.data());
    if (signature != atmega328p && signature != atmega328)
        throw foreignBoardRefusal(device_, signature);
}

void ArduinoBootLoader::readVersion() {
    for (std::size_t index = 0; index < version_.size(); ++index) {
        const std::uint8_t query[] = {stk500::getParameter,
                                      index == 0 ? stk500::softwareMajor : stk500::softwareMinor,
                                      stk500::endOfCommand};
        command(query, 1, &version_[index]);
    }
}

// The boot loader counts in words.
void ArduinoBootLoader::loadAddress(std::uint32_t address) {
    const std::uint32_t word = address / 2;
    const std::uint8_t load[] = {stk500::loadAddress, static_cast<std::uint8_t>(word),
                                 static_cast<std::uint8_t>(word >> 8), stk500::endOfCommand};
    command(load);
}

void ArduinoBootLoader::writePage(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    loadAddress(address);
    std::vector<std::uint8_t> program{stk500::programPage,
                                      static_cast<std::uint8_t>(bytes.size() >> 8),
                                      static_cast<std::uint8_t>(bytes.size()), stk500::flashMemory};
    program.insert(program.end(), bytes.begin(), bytes.end());
    program.push_back(stk500::endOfCommand);
    command(program);
}

void ArduinoBootLoader::readPage(std::uint32_t address, std::span<std::uint8_t> bytes) {
    loadAddress(address);
    const std::uint8_t read[] = {stk500::readPage, static_cast<std::uint8_t>(bytes.size() >> 8),
                                 static_cast<std::uint8_t>(bytes.size()), stk500::flashMemory,
                                 stk500::endOfCommand};
    command(read, static_cast<int>(bytes.size()), bytes.data());
}

void ArduinoBootLoader::leave() {
    static constexpr std::uint8_t leave[] = {stk500::leaveProgramming, stk500::endOfCommand};
    command(leave);
    line_.reset();
    serial_.reset();
}

void ArduinoBootLoader::command(std::span<const std::uint8_t> bytes, int answerBytes,
                                std::uint8_t* answer) {
    try {
        line_->send(bytes, answerBytes, answer);
        line_->receiveAll();
    } catch (const SketchLine::Failure& failure) {
        if (failure.fault == SketchLine::Fault::lost) throw lineLostRefusal(device_);
        if (failure.fault == SketchLine::Fault::silent) throw silentSketchRefusal(device_);
        throw outOfStepRefusal(failure.answer);
    }
}

}  // namespace pelorin
