#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "links/arduino/sketch_line.h"
#include "os/serial_port.h"
#include "platform/board_boot_loader.h"

namespace pelorin {

// The boot loader of an Arduino Uno or Nano with an ATmega328P on its serial device: Optiboot
// at 115200 baud, an older Nano's ATmegaBOOT at 57600, both speaking the STK500 version 1
// commands that avrdude's "arduino" programmer sends (load address, program page, read page,
// read signature, leave). Opening the device resets the board into its boot loader, which
// waits a second for the first command and otherwise starts the application.
class ArduinoBootLoader : public BoardBootLoader {
public:
    explicit ArduinoBootLoader(std::string device) : device_(std::move(device)) {}

    void open() override;
    std::string shownName() const override;
    std::size_t pageSize() const override { return 128; }
    // BOOTSZ of the Uno's fuses: 256 words at 7E00h.
    std::size_t applicationSize() const override { return 0x7E00; }
    void writePage(std::uint32_t address, std::span<const std::uint8_t> bytes) override;
    void readPage(std::uint32_t address, std::span<std::uint8_t> bytes) override;
    void leave() override;

private:
    enum class Answer { bootLoader, sketch, nothing };

    Answer tryRate(std::uint32_t baudRate);
    bool syncWithinWindow();
    void checkSignature();
    void readVersion();
    void loadAddress(std::uint32_t address);
    // One command and its answer; a line that fails raises the refusal that says how.
    void command(std::span<const std::uint8_t> bytes, int answerBytes = 0,
                 std::uint8_t* answer = nullptr);

    std::string device_;
    std::uint32_t baudRate_ = 0;
    std::array<std::uint8_t, 2> version_{};
    std::optional<SerialPort> serial_;
    std::optional<SketchLine> line_;
};

}  // namespace pelorin
