#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "links/sim/target_device.h"
#include "links/usbasp/usb_transport.h"

namespace pelorin::testing {

// Which firmware the modelled USBasp runs.
enum class UsbaspFirmware {
    // dioannidis/usbasp 1.11 (2023): serial number, BOS, two HID interfaces beside the vendor
    // one; ENABLEPROG probes an AVR and then an AT89S51/52, stepping the SCK down on failure.
    dioannidis111,
    // Thomas Fischl's last release (2011-05-28): no serial number, one interface; ENABLEPROG
    // only pulses RST, so an AT89 part, which wants RST held high, never answers.
    fischl2011,
    // The first releases, under Atmel's IDs 03eb:c7b4; nothing beyond the vendor requests.
    atmelIds,
};

// What became of one control transfer.
enum class UsbaspFate {
    answered,  // the data stage carries data (for OUT transfers: empty)
    stalled,   // the device refused it
    hangs,     // the firmware waits for ever: this and every later transfer never completes
    resets,    // the firmware jumped to its reset vector: it leaves the bus and comes back new
    gone,      // the device is unplugged
};

struct UsbaspReply {
    UsbaspFate fate = UsbaspFate::answered;
    std::vector<std::uint8_t> data{};
    // When the firmware is done with it (its ISP clocking and waits), in the clock's
    // nanoseconds: the data stage cannot complete earlier.
    std::uint64_t doneAtNs = 0;
};

struct UsbaspModelOptions {
    UsbaspFirmware firmware = UsbaspFirmware::dioannidis111;
    std::string serialNumber = "0000";  // kept in EEPROM by dioannidis; the others have none
    // Called with every setup the device takes, before it answers (a test's hook: a stop signal
    // mid-run, an unplugging).
    std::function<void(const UsbControlSetup&)> onRequest{};
};

// A USBasp at the level of its control transfers on endpoint 0, written from its firmware's
// source (V-USB's standard requests, the vendor requests of main.c, the ISP of isp.c), driving
// a simulated part (links/sim) bit by bit at the SCK the firmware would give it, on the part's
// own nanosecond time, so that the part's checks of its SCK phases and its write cycle mean
// what they mean on the bench. The traps are the firmware's: an ISP request before the first
// CONNECT jumps through an unset function pointer (the device resets), and a TRANSMIT at a
// hardware SCK code while the SPI unit is off (no successful ENABLEPROG since CONNECT) waits
// for ever.
class UsbaspModel {
public:
    UsbaspModel(std::unique_ptr<FlashTargetDevice> part, UsbaspModelOptions options = {});

    // The transfer's fate and data when the device takes its setup stage at startNs (the
    // part's time never goes back: a start before the end of the last request is taken as
    // that end). An IN transfer's data is at most setup.length bytes.
    UsbaspReply request(const UsbControlSetup& setup, std::span<const std::uint8_t> outData,
                        std::uint64_t startNs);
    // The same on the steady clock, returning once the firmware is done: the data, or nothing
    // for a transfer that stalls, hangs, resets or finds the device gone (see fate()).
    std::optional<std::vector<std::uint8_t>> control(const UsbControlSetup& setup,
                                                     std::span<const std::uint8_t> outData = {});
    UsbaspFate lastFate() const { return lastFate_; }

    // The descriptors as the host reads them.
    std::uint16_t vendorId() const;
    std::uint16_t productId() const;
    std::uint16_t release() const;  // bcdDevice

    void unplug() { plugged_ = false; }
    // The firmware stops answering from the next request on, as after a crash.
    void freeze() { hung_ = true; }
    bool plugged() const { return plugged_; }
    bool hung() const { return hung_; }
    int resets() const { return resets_; }

    // What the firmware drives: RST, SCK and MOSI, and whether it drives them at all (after
    // DISCONNECT every pin is an input, so the target's own reset pull-down holds RST low).
    IspLines lines() const { return lines_; }
    bool drivingLines() const { return driving_; }
    // The SCK code the last CONNECT or ENABLEPROG left in use (0: none yet).
    int sckCodeInUse() const { return sckInUse_; }
    // The vendor requests taken, in order (bRequest), and how many were AVR block requests.
    const std::vector<std::uint8_t>& vendorRequests() const { return vendorRequests_; }
    int avrBlockRequests() const { return avrBlockRequests_; }

    FlashTargetDevice& part() { return *part_; }
    const FlashTargetDevice& part() const { return *part_; }

private:
    struct Answer;
    Answer standardRequest(const UsbControlSetup& setup);
    Answer descriptor(const UsbControlSetup& setup) const;
    Answer vendorRequest(const UsbControlSetup& setup);
    Answer transmit(const UsbControlSetup& setup);
    Answer enableProgramming();
    bool probeAvr();
    bool probeAt89();
    void connect();
    void disconnect();
    void powerOn();
    void useSckCode(int code);
    std::uint8_t shiftByte(std::uint8_t sent);
    void drive(IspLines lines);
    void wait(std::uint64_t ns) { nowNs_ += ns; }

    std::unique_ptr<FlashTargetDevice> part_;
    UsbaspModelOptions options_;
    std::uint64_t nowNs_ = 0;
    bool plugged_ = true;
    bool hung_ = false;
    int resets_ = 0;
    UsbaspFate lastFate_ = UsbaspFate::answered;
    // The firmware's state: cleared by a reset.
    bool transmitSet_ = false;  // ispTransmit points somewhere (after the first CONNECT)
    bool hardwareSpi_ = false;  // ispTransmit is the SPI unit's (codes 8 and up)
    bool spiEnabled_ = false;   // SPE set: only a successful ENABLEPROG sets it
    int storedSck_ = 0;         // prog_sck, set by SETISPSCK
    int sckInUse_ = 0;
    std::uint64_t sckPhaseNs_ = 0;
    bool driving_ = false;
    IspLines lines_{};
    std::uint8_t configuration_ = 0;
    std::vector<std::uint8_t> vendorRequests_;
    int avrBlockRequests_ = 0;
};

}  // namespace pelorin::testing
