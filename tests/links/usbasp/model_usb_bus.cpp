#include "links/usbasp/model_usb_bus.h"

#include <algorithm>
#include <thread>

namespace pelorin::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Low-speed packets at 1.5 Mbit/s (667 ns a bit), counted with SYNC, PID, CRC, the end of
// packet and the least gap of two bits between packets. Before the firmware has the setup: the
// SETUP token (35 bits), DATA0 with 8 bytes (99) and ACK (19): 157 bits. After it has answered:
// IN, DATA1 with up to 8 bytes and ACK (125 bits), then the status stage, OUT, an empty DATA1
// and ACK (93 bits).
constexpr std::chrono::nanoseconds setupStageTime{104'700};
constexpr std::chrono::nanoseconds dataAndStatusTime{145'300};

std::uint64_t nanosecondsOf(Clock::time_point time) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count());
}

Clock::time_point timeOf(std::uint64_t nanoseconds) {
    return Clock::time_point(std::chrono::nanoseconds(nanoseconds));
}

// One transfer as the bus will end it.
struct Completion {
    Clock::time_point at;
    UsbaspFate fate;
    std::vector<std::uint8_t> data;
};

class ModelUsbDevice : public UsbDevice {
public:
    ModelUsbDevice(UsbaspModel& model, ModelBusOptions options, std::shared_ptr<int> transfers,
                   std::shared_ptr<std::vector<int>> claimed)
        : model_(model),
          options_(options),
          resetsAtOpening_(model.resets()),
          transfers_(std::move(transfers)),
          claimed_(std::move(claimed)) {}

    void claimInterface(int number) override {
        if (gone()) throw UsbFailure{UsbFault::gone};
        if (options_.interfaceBusy) throw UsbFailure{UsbFault::busy};
        claimed_->push_back(number);
    }

    // The transfer takes the bus when the one before it has left it; the firmware gets its
    // setup after the setup stage's packets and answers when it is done.
    void submit(const UsbControlSetup& setup, std::span<const std::uint8_t> outData,
                std::chrono::milliseconds limit) override {
        if (gone()) throw UsbFailure{UsbFault::gone};
        ++*transfers_;
        const Clock::time_point now = Clock::now();
        const Clock::time_point start = std::max(now, busFreeAt_);
        const UsbaspReply reply =
            model_.request(setup, outData, nanosecondsOf(start + setupStageTime));
        Completion completion{timeOf(reply.doneAtNs) + dataAndStatusTime, reply.fate, reply.data};
        completion.at = std::max(completion.at, start + options_.transferPace);
        if (reply.fate == UsbaspFate::hangs) completion.at = now + limit;
        busFreeAt_ = completion.at;
        queue_.push_back(std::move(completion));
    }

    std::size_t inFlight() const override { return queue_.size(); }

    bool awaitOldest(std::chrono::milliseconds patience, std::vector<std::uint8_t>& data) override {
        if (queue_.empty()) throw UsbFailure{UsbFault::failed, "nothing in flight"};
        const Clock::time_point until = std::min(queue_.front().at, Clock::now() + patience);
        std::this_thread::sleep_until(until);
        if (Clock::now() < queue_.front().at) return false;
        Completion completion = std::move(queue_.front());
        queue_.pop_front();
        switch (completion.fate) {
            case UsbaspFate::answered: data = std::move(completion.data); return true;
            case UsbaspFate::stalled: throw UsbFailure{UsbFault::stalled};
            case UsbaspFate::hangs: throw UsbFailure{UsbFault::timedOut};
            case UsbaspFate::resets:
            case UsbaspFate::gone: throw UsbFailure{UsbFault::gone};
        }
        return true;
    }

    void cancelAll() override {
        queue_.clear();
        busFreeAt_ = Clock::now();
    }

private:
    // A device that reset itself has left the bus: its handle is dead.
    bool gone() const { return !model_.plugged() || model_.resets() != resetsAtOpening_; }

    UsbaspModel& model_;
    ModelBusOptions options_;
    int resetsAtOpening_;
    std::shared_ptr<int> transfers_;
    std::shared_ptr<std::vector<int>> claimed_;
    std::deque<Completion> queue_;
    Clock::time_point busFreeAt_{};
};

}  // namespace

void ModelUsbBus::attach(UsbaspModel& model, int bus, int address) {
    attached_.push_back({&model, bus, address, model.resets()});
}

UsbDeviceEntry ModelUsbBus::entryOf(const Attached& attached) const {
    return {.bus = attached.bus,
            .address = attached.address,
            .vendorId = attached.model->vendorId(),
            .productId = attached.model->productId(),
            .release = attached.model->release(),
            .speed = UsbSpeed::low};
}

// A device that reset itself is enumerated again, at the next address.
std::vector<UsbDeviceEntry> ModelUsbBus::devices() {
    std::vector<UsbDeviceEntry> entries = others_;
    for (Attached& attached : attached_) {
        if (!attached.model->plugged()) continue;
        attached.address += attached.model->resets() - attached.resetsSeen;
        attached.resetsSeen = attached.model->resets();
        entries.push_back(entryOf(attached));
    }
    return entries;
}

std::unique_ptr<UsbDevice> ModelUsbBus::open(const UsbDeviceEntry& entry) {
    for (Attached& attached : attached_) {
        if (attached.bus != entry.bus || attached.address != entry.address) continue;
        if (!attached.model->plugged()) break;
        if (options_.noAccess) throw UsbFailure{UsbFault::noAccess};
        return std::make_unique<ModelUsbDevice>(*attached.model, options_, transfers_, claimed_);
    }
    throw UsbFailure{UsbFault::gone};
}

}  // namespace pelorin::testing
