#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "links/usbasp/usb_transport.h"
#include "links/usbasp/usbasp_model.h"

namespace pelorin::testing {

// How the modelled bus behaves beyond the devices on it.
struct ModelBusOptions {
    // The least time one control transfer holds the bus: one per 1 ms frame, as a low-speed
    // device on a real bus is served, for the benchmark; 0 leaves only the packets' own time.
    std::chrono::nanoseconds transferPace{0};
    bool noAccess = false;       // opening fails as it does without the udev rule
    bool interfaceBusy = false;  // claiming fails: another process holds the interface
};

// The USB devices of a test: USBasp models at a bus number and an address, served by a bus
// that times every control transfer as a low-speed bus would (its setup, data and status
// packets at 1.5 Mbit/s, at least transferPace in all) and runs them one after another in the
// order they were submitted. A transfer that hangs in the firmware ends at its time limit; one
// that resets the device finds it gone, and it comes back at the next address.
class ModelUsbBus : public UsbBus {
public:
    explicit ModelUsbBus(ModelBusOptions options = {}) : options_(options) {}

    void attach(UsbaspModel& model, int bus, int address);
    // A device that is no USBasp (a mouse, a hub), listed beside them.
    void attachOther(const UsbDeviceEntry& entry) { others_.push_back(entry); }

    std::vector<UsbDeviceEntry> devices() override;
    std::unique_ptr<UsbDevice> open(const UsbDeviceEntry& entry) override;

    // What every opened device took: transfers submitted, interfaces claimed.
    int transfersSubmitted() const { return *transfers_; }
    const std::vector<int>& interfacesClaimed() const { return *claimed_; }

    struct Attached {
        UsbaspModel* model;
        int bus;
        int address;
        int resetsSeen;
    };

private:
    UsbDeviceEntry entryOf(const Attached& attached) const;

    ModelBusOptions options_;
    std::vector<Attached> attached_;
    std::vector<UsbDeviceEntry> others_;
    std::shared_ptr<int> transfers_ = std::make_shared<int>(0);
    std::shared_ptr<std::vector<int>> claimed_ = std::make_shared<std::vector<int>>();
};

}  // namespace pelorin::testing
