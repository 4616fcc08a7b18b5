#include "platform/sim/simulated_device.h"

#include <iostream>
#include <stdexcept>
#include <string>

#include "errors/refusal.h"
#include "platform/sim/flash_device.h"
#include "platform/sim/flash_memory_file.h"

namespace pelorin {
namespace {

KeptFlash keptFromFile(const std::string& path) {
    KeptFlash erased;
    erased.memory.fill(0xFF);
    if (path.empty()) return erased;
    try {
        return readFlashFile(path).value_or(erased);
    } catch (const FlashFileError& error) {
        throw Refusal({"PELORIN_SIM_FLASH=" + path + ": " + error.what()});
    }
}

// A device whose memory and lock bits outlive the run: written back once, when the run releases the
// port, whichever way the program ended (a signal unwinds like an error report).
class KeptFlashDevice : public TargetDevice {
public:
    KeptFlashDevice(const DeviceSettings& settings, const KeptFlash& kept, std::string path)
        : device_(settings, kept.memory, kept.lockBits), path_(std::move(path)) {}

    // The run normally ends with save(); an end that skipped it still keeps the memory.
    ~KeptFlashDevice() override {
        if (saved_) return;
        try {
            save();
        } catch (const std::runtime_error& error) {
            std::cerr << "pelorin: " << error.what() << '\n';
        }
    }

    void save() override {
        saved_ = true;
        try {
            writeFlashFile(path_, {device_.memory(), device_.lockBits()});
        } catch (const FlashFileError& error) {
            throw std::runtime_error("PELORIN_SIM_FLASH=" + path_ + ": " + error.what());
        }
    }

    void driveLines(std::uint8_t dataRegister, std::uint64_t nowNs) override {
        device_.driveLines(dataRegister, nowNs);
    }
    bool misoHigh(std::uint64_t nowNs) override { return device_.misoHigh(nowNs); }

private:
    FlashDevice device_;
    std::string path_;
    bool saved_ = false;
};

}  // namespace

TargetDeviceMaker simulatedDeviceMaker(const SimulatedDeviceSettings& settings) {
    const KeptFlash kept = keptFromFile(settings.memoryFile);
    return [settings, kept]() -> std::unique_ptr<TargetDevice> {
        if (settings.memoryFile.empty())
            return std::make_unique<FlashDevice>(settings.device, kept.memory);
        return std::make_unique<KeptFlashDevice>(settings.device, kept, settings.memoryFile);
    };
}

}  // namespace pelorin
