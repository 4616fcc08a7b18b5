#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "links/usbasp/usb_transport.h"
#include "links/usbasp/usbasp_finding.h"
#include "platform/programmer_port.h"

namespace pelorin {

// A USBasp found on the USB bus, opened, its vendor interface (0) claimed and its abilities
// read: the programmer's port, which the link speaks through. Its HID interfaces (a UART
// bridge in dioannidis's firmware) stay with the kernel's usbhid. Claiming sends nothing to the
// part: the firmware leaves its pins as inputs until CONNECT.
class UsbaspProgrammer : public ProgrammerPort {
public:
    // selection is PELORIN_USB: a serial number, BUS:DEVICE, or "" for the only one.
    UsbaspProgrammer(std::unique_ptr<UsbBus> bus, std::string selection);

    // Raises Refusal (with the remedy) when no USBasp can be used.
    void claim(const PortPlace&) override;
    // "USBasp 0000, Bus 001 Ger\x84t 004, Firmware 1.11 (TPI SN UART), SCK 375 kHz".
    std::string shownName() const override;
    // Disconnects (the run may have ended on an error with the pins still driven), then lets
    // the device go.
    void release() override;

    UsbDevice& device() { return *opened_->device; }
    const UsbDeviceEntry& entry() const { return opened_->entry; }
    // GETCAPABILITIES byte 0 (TPI, serial number writable, HID UART); nothing from a firmware
    // that does not answer it.
    std::optional<std::uint8_t> capabilities() const { return capabilities_; }

    bool opened() const { return opened_.has_value(); }

    // The link's CONNECT drives the pins; disconnect() sends DISCONNECT if they may still be
    // driven, so that the target runs, whatever is in flight (cancelled first), without
    // waiting for a stop signal and not long for a USBasp that hangs. Nothing is sent to a
    // device that has gone (lost).
    void noteConnected() { connected_ = true; }
    void noteLost() { lost_ = true; }
    void disconnect();

    // The SCK code SETISPSCK sends before each CONNECT.
    int sckCode() const { return sckCode_; }
    void setSckCode(int code) { sckCode_ = code; }

private:
    std::unique_ptr<UsbBus> bus_;
    std::string selection_;
    std::optional<OpenedUsbasp> opened_;
    std::optional<std::uint8_t> capabilities_;
    int sckCode_;
    bool connected_ = false;
    bool lost_ = false;
};

}  // namespace pelorin
