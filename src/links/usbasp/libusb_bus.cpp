/*
 * Carries control transfers over libusb's asynchronous interface and turns libusb's error codes
 * into UsbFailure. The bus walks a fresh device list to list or open devices; an opened device
 * keeps its submitted transfers in a queue of slots, oldest at the front. submit fills a slot and
 * appends it, the completion callback marks it, and awaitOldest runs libusb's events until the
 * front slot is marked, then takes it out. No thread is started here, so completions are noticed
 * while one of the waits runs the events. The bus and its devices share one libusb context, which
 * ends with its last owner.
 */
#include "links/usbasp/libusb_bus.h"

#include <libusb.h>

#include <algorithm>
#include <deque>

#include "platform/port_refusal.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long the way out waits for the host to give cancelled transfers back.
constexpr auto cancelPatience = 1000ms;

using Context = std::shared_ptr<libusb_context>;

// A device that left and one that was not found both count as gone, so callers treat unplugging in
// one place. Codes without a fault of their own keep libusb's name for them as the detail.
UsbFailure failureOf(int error) {
    switch (error) {
        case LIBUSB_ERROR_ACCESS: return {UsbFault::noAccess};
        case LIBUSB_ERROR_BUSY: return {UsbFault::busy};
        case LIBUSB_ERROR_NO_DEVICE:
        case LIBUSB_ERROR_NOT_FOUND: return {UsbFault::gone};
        case LIBUSB_ERROR_TIMEOUT: return {UsbFault::timedOut};
        case LIBUSB_ERROR_PIPE: return {UsbFault::stalled};
        default: return {UsbFault::failed, libusb_error_name(error)};
    }
}

// Expects a status other than COMPLETED, which would come out as a transfer error.
UsbFailure failureOfStatus(libusb_transfer_status status) {
    switch (status) {
        case LIBUSB_TRANSFER_TIMED_OUT: return {UsbFault::timedOut};
        case LIBUSB_TRANSFER_STALL: return {UsbFault::stalled};
        case LIBUSB_TRANSFER_NO_DEVICE: return {UsbFault::gone};
        case LIBUSB_TRANSFER_CANCELLED: return {UsbFault::failed, "cancelled"};
        default: return {UsbFault::failed, "transfer error"};
    }
}

UsbSpeed speedOf(int speed) {
    switch (speed) {
        case LIBUSB_SPEED_LOW: return UsbSpeed::low;
        case LIBUSB_SPEED_FULL: return UsbSpeed::full;
        case LIBUSB_SPEED_HIGH: return UsbSpeed::high;
        case LIBUSB_SPEED_SUPER:
        case LIBUSB_SPEED_SUPER_PLUS: return UsbSpeed::super;
        default: return UsbSpeed::unknown;
    }
}

// One asynchronous transfer, its setup stage and data in one buffer as libusb wants them.
struct Slot {
    libusb_transfer* transfer = nullptr;
    // libusb works on this memory until the completion callback has run, so it must be neither
    // resized nor freed while the transfer is in flight.
    std::vector<unsigned char> buffer;
    // An int rather than a bool, because libusb's event loop takes an int pointer to watch.
    int completed = 0;

    ~Slot() { libusb_free_transfer(transfer); }
};

// Runs inside libusb's event handling, for failed and cancelled transfers too; the transfer's
// status tells them apart. user_data stays valid while the queue changes, because the queue holds
// pointers and the slots themselves do not move.
void LIBUSB_CALL noteCompletion(libusb_transfer* transfer) {
    static_cast<Slot*>(transfer->user_data)->completed = 1;
}

class LibusbDevice : public UsbDevice {
public:
    LibusbDevice(Context context, libusb_device_handle* handle)
        : context_(std::move(context)), handle_(handle) {}

    // The order matters: transfers and interfaces both need the open handle, so it is closed last.
    // The context is a member and is let go after this body, when the handle is already closed.
    ~LibusbDevice() override {
        cancelAll();
        for (int number : claimed_) libusb_release_interface(handle_, number);
        libusb_close(handle_);
    }

    void claimInterface(int number) override {
        if (const int error = libusb_claim_interface(handle_, number); error != 0)
            throw failureOf(error);
        // Noted only after the claim succeeded, so the destructor releases just what this handle
        // holds.
        claimed_.push_back(number);
    }

    void submit(const UsbControlSetup& setup, std::span<const std::uint8_t> outData,
                std::chrono::milliseconds limit) override {
        auto slot = std::make_unique<Slot>();
        slot->transfer = libusb_alloc_transfer(0);
        if (slot->transfer == nullptr) throw UsbFailure{UsbFault::failed, "out of memory"};
        // The setup stage takes the first 8 bytes, so a request for 4 bytes gets a buffer of 12.
        // The new bytes are zero.
        slot->buffer.resize(LIBUSB_CONTROL_SETUP_SIZE + setup.length);
        libusb_fill_control_setup(slot->buffer.data(), setup.requestType, setup.request,
                                  setup.value, setup.index, setup.length);
        // Data longer than setup.length is cut to it; shorter data leaves zeros at the end, and
        // the device still gets setup.length bytes.
        if ((setup.requestType & usbDirectionIn) == 0)
            std::copy_n(outData.begin(), std::min<std::size_t>(outData.size(), setup.length),
                        slot->buffer.begin() + LIBUSB_CONTROL_SETUP_SIZE);
        // libusb reads a timeout of 0 as no limit at all, so limit has to be positive for the
        // transfer to end by itself.
        libusb_fill_control_transfer(slot->transfer, handle_, slot->buffer.data(), noteCompletion,
                                     slot.get(), static_cast<unsigned int>(limit.count()));
        // On an error the slot is not queued yet and is freed by the throw, so inFlight counts
        // only transfers that libusb accepted.
        if (const int error = libusb_submit_transfer(slot->transfer); error != 0)
            throw failureOf(error);
        slots_.push_back(std::move(slot));
    }

    std::size_t inFlight() const override { return slots_.size(); }

    bool awaitOldest(std::chrono::milliseconds patience, std::vector<std::uint8_t>& data) override {
        if (slots_.empty()) throw UsbFailure{UsbFault::failed, "nothing in flight"};
        Slot& oldest = *slots_.front();
        // When patience runs out the slot stays at the front, and a later call can go on waiting
        // for it.
        if (!waitFor(oldest, Clock::now() + patience)) return false;
        // Taken out of the queue before the status is looked at, so a failed transfer is gone from
        // it as well and the next call sees the one after.
        const std::unique_ptr<Slot> taken = std::move(slots_.front());
        slots_.pop_front();
        if (taken->transfer->status != LIBUSB_TRANSFER_COMPLETED)
            throw failureOfStatus(taken->transfer->status);
        const unsigned char* first = libusb_control_transfer_get_data(taken->transfer);
        data.assign(first, first + taken->transfer->actual_length);
        return true;
    }

    void cancelAll() override {
        for (const auto& slot : slots_)
            if (!slot->completed) libusb_cancel_transfer(slot->transfer);
        // One deadline for all slots together: sixteen hanging transfers cost one cancelPatience,
        // not sixteen. Cancelling only asks; the slot may be freed once its callback has come.
        // Answers that had arrived but were not taken are dropped too.
        const auto giveUp = Clock::now() + cancelPatience;
        for (const auto& slot : slots_) waitFor(*slot, giveUp);
        // A transfer the host did not give back in time is left to it: freeing it would let
        // the kernel write into freed memory. This only happens with a kernel that hangs.
        std::erase_if(slots_, [](const auto& slot) { return slot->completed != 0; });
        for (auto& slot : slots_) slot.release();
        slots_.clear();
    }

private:
    // Lets libusb run its completions until the slot's has come or the time is up.
    bool waitFor(Slot& slot, Clock::time_point until) {
        // Handling events serves the whole context, so waiting for one slot may also mark others;
        // their own waits then return at once. With no time left the result is just whether the
        // slot is marked.
        while (!slot.completed) {
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now());
            if (left.count() <= 0) return false;
            // timeval wants whole seconds and the rest apart: 1,500,000 us becomes 1 s and 500,000
            // us.
            timeval timeout{static_cast<time_t>(left.count() / 1'000'000),
                            static_cast<suseconds_t>(left.count() % 1'000'000)};
            libusb_handle_events_timeout_completed(context_.get(), &timeout, &slot.completed);
        }
        return true;
    }

    Context context_;
    libusb_device_handle* handle_;
    std::vector<int> claimed_;
    std::deque<std::unique_ptr<Slot>> slots_;
};

class LibusbBus : public UsbBus {
public:
    explicit LibusbBus(Context context) : context_(std::move(context)) {}

    std::vector<UsbDeviceEntry> devices() override {
        std::vector<UsbDeviceEntry> entries;
        forEachDevice([&entries](libusb_device*, const UsbDeviceEntry& entry) {
            entries.push_back(entry);
            return false;
        });
        return entries;
    }

    std::unique_ptr<UsbDevice> open(const UsbDeviceEntry& wanted) override {
        libusb_device_handle* handle = nullptr;
        // Stays as it is when no listed device matches, so a device unplugged since the listing is
        // reported as gone.
        int error = LIBUSB_ERROR_NO_DEVICE;
        forEachDevice([&](libusb_device* device, const UsbDeviceEntry& entry) {
            // Bus and address alone decide; the IDs in wanted are not compared again.
            if (entry.bus != wanted.bus || entry.address != wanted.address) return false;
            error = libusb_open(device, &handle);
            return true;
        });
        if (error != 0) throw failureOf(error);
        return std::make_unique<LibusbDevice>(context_, handle);
    }

private:
    // Calls visit for each device until it returns true.
    template <typename Visit>
    void forEachDevice(Visit visit) {
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context_.get(), &list);
        if (count < 0) throw failureOf(static_cast<int>(count));
        for (ssize_t index = 0; index < count; ++index) {
            libusb_device_descriptor descriptor{};
            // A device whose descriptor cannot be read is passed over, and the others are still
            // visited.
            if (libusb_get_device_descriptor(list[index], &descriptor) != 0) continue;
            const UsbDeviceEntry entry{.bus = libusb_get_bus_number(list[index]),
                                       .address = libusb_get_device_address(list[index]),
                                       .vendorId = descriptor.idVendor,
                                       .productId = descriptor.idProduct,
                                       .release = descriptor.bcdDevice,
                                       .speed = speedOf(libusb_get_device_speed(list[index]))};
            if (visit(list[index], entry)) break;
        }
        // The 1 also drops the list's references to the devices, so visit must not keep the
        // pointer. An opened handle holds a reference of its own.
        libusb_free_device_list(list, 1);
    }

    Context context_;
};

}  // namespace

std::unique_ptr<UsbBus> makeLibusbBus() {
    libusb_context* context = nullptr;
    if (const int error = libusb_init(&context); error != 0)
        throw portRefusal({"USB l\x84\xE1t sich nicht benutzen (libusb: " +
                               std::string(libusb_error_name(error)) + ").",
                           "Abhilfe: pr\x81"
                           "fen, ob /dev/bus/usb da ist (im Container: hineinreichen)."});
    // libusb_exit is the deleter, so it runs when the bus and every device opened from it are
    // gone, in whichever order they go.
    return std::make_unique<LibusbBus>(Context(context, libusb_exit));
}

}  // namespace pelorin
