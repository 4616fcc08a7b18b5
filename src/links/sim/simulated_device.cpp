#include "links/sim/simulated_device.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "errors/diagnostic_text.h"
#include "errors/refusal.h"
#include "links/sim/at89s5x_device.h"
#include "links/sim/at89s8252_device.h"
#include "links/sim/flash_memory_file.h"
#include "links/sim/kept_memory_file.h"
#include "platform/port_refusal.h"
#include "util/cp437.h"
#include "util/hex_text.h"

namespace pelorin {
namespace {

// The memory file, taken up now, before the screen opens; nothing when there is none.
std::shared_ptr<KeptMemoryFile> openMemoryFile(const std::string& name) {
    if (name.empty()) return nullptr;
    try {
        return std::make_shared<KeptMemoryFile>(name);
    } catch (const FlashFileError& error) {
        throw Refusal(
            {"PELORIN_SIM_FLASH=" + shownText(cp437FromUtf8(name)) + ": " + error.what()});
    }
}

// A memory file with data beyond the part's memory belongs to a larger part: the run would
// lose that data when it writes the file back, so it is refused before anything is sent.
void refuseDataBeyondThePart(const KeptMemoryFile& file, const SimulatedDeviceSettings& settings) {
    const int memorySize = memorySizeOf(settings.device.part);
    const FlashMemory& memory = file.kept().memory;
    const auto beyond = std::find_if(memory.rbegin(), memory.rend() - memorySize,
                                     [](std::uint8_t byte) { return byte != 0xFF; });
    if (beyond == memory.rend() - memorySize) return;
    const auto lastAddress = static_cast<std::uint32_t>(memory.rend() - beyond - 1);
    throw Refusal({"PELORIN_SIM_FLASH=" + shownText(cp437FromUtf8(settings.memoryFile)) +
                       " h\x84lt Daten bis " + hexDigits(lastAddress, 4) + "h, der simulierte " +
                       std::string(shownNameOf(settings.device.part)) + " hat " +
                       std::to_string(memorySize / 1024) + " KB (bis " +
                       hexDigits(static_cast<std::uint32_t>(memorySize - 1), 4) + "h).",
                   "Abhilfe: eine Speicherdatei f\x81r diesen Baustein, oder PELORIN_SIM_DEVICE "
                   "f\x81r einen gr\x94\xE1"
                   "eren."});
}

// A device whose memory and lock bits outlive the run: written back when the board saves them
// (each chip let go, the port released), whichever way the program ended (a signal unwinds like
// an error report), and only when they changed since they were last kept, so that a run that
// changed nothing leaves the file as it was.
class KeptFlashDevice : public TargetDevice {
public:
    KeptFlashDevice(const DeviceSettings& settings, std::shared_ptr<KeptMemoryFile> file,
                    std::string name)
        : device_(makeSimulatedPart(settings, file->kept().memory, file->kept().lockBits)),
          kept_{device_->memory(), device_->lockBits()},
          file_(std::move(file)),
          name_(std::move(name)) {}

    // The run normally ends with save(); an end that skipped it still keeps the memory.
    ~KeptFlashDevice() override {
        if (failed_) return;
        try {
            save();
        } catch (const std::runtime_error& error) {
            std::cerr << cp437TextUtf8(diagnosticText(error.what()));
        }
    }

    void save() override {
        const KeptFlash now{device_->memory(), device_->lockBits()};
        if (now == kept_) return;
        try {
            file_->write(now);
            kept_ = now;
        } catch (const FlashFileError& error) {
            failed_ = true;
            throw std::runtime_error("PELORIN_SIM_FLASH=" + shownText(cp437FromUtf8(name_)) + ": " +
                                     error.what());
        }
    }

    void driveLines(IspLines lines, std::uint64_t nowNs) override {
        device_->driveLines(lines, nowNs);
    }
    bool misoHigh(std::uint64_t nowNs) override { return device_->misoHigh(nowNs); }

private:
    std::unique_ptr<FlashTargetDevice> device_;
    KeptFlash kept_;  // as the file holds them
    std::shared_ptr<KeptMemoryFile> file_;
    std::string name_;
    bool failed_ = false;  // reported once, by the board
};

}  // namespace

std::unique_ptr<FlashTargetDevice> makeSimulatedPart(const DeviceSettings& settings,
                                                     const FlashMemory& memory,
                                                     const LockBits& lockBits) {
    if (settings.part == SimulatedPart::at89s8252)
        return std::make_unique<At89s8252Device>(settings, memory, lockBits);
    return std::make_unique<At89s5xDevice>(settings, memory, lockBits);
}

TargetDeviceMaker simulatedDeviceMaker(const SimulatedDeviceSettings& settings) {
    const std::shared_ptr<KeptMemoryFile> file = openMemoryFile(settings.memoryFile);
    if (file) refuseDataBeyondThePart(*file, settings);
    return [settings, file]() -> std::unique_ptr<TargetDevice> {
        if (!file) return makeSimulatedPart(settings.device, erasedFlash());
        return std::make_unique<KeptFlashDevice>(settings.device, file, settings.memoryFile);
    };
}

}  // namespace pelorin
