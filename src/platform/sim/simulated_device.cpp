#include "platform/sim/simulated_device.h"

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/setting_refused.h"
#include "platform/sim/flash_device.h"
#include "platform/sim/flash_memory_file.h"

namespace pelorin {
namespace {

std::string environmentText(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The whole text as a number in the given base, or nothing.
std::optional<std::uint64_t> wholeNumber(std::string_view text, int base) {
    std::uint64_t number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number, base);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return number;
}

std::uint64_t numberSetting(const char* name, std::uint64_t fallback, std::uint64_t limit) {
    const std::string text = environmentText(name);
    if (text.empty()) return fallback;
    const std::optional<std::uint64_t> number = wholeNumber(text, 10);
    if (!number || *number > limit)
        throw SettingRefused(std::string(name) + "=" + text +
                             ": expected a whole number from 0 to " + std::to_string(limit));
    return *number;
}

// "stuck=ADDR" with a hexadecimal address inside the 8 KB.
std::optional<std::uint16_t> stuckAddress(std::string_view text) {
    constexpr std::string_view prefix = "stuck=";
    if (!text.starts_with(prefix)) return std::nullopt;
    const std::optional<std::uint64_t> address = wholeNumber(text.substr(prefix.size()), 16);
    if (!address || *address >= flashSize) return std::nullopt;
    return static_cast<std::uint16_t>(*address);
}

void readFault(DeviceSettings& settings) {
    const std::string text = environmentText("PELORIN_SIM_FAULT");
    if (text.empty()) return;
    if (text == "absent") {
        settings.fault = DeviceFault::absent;
    } else if (text == "locked") {
        settings.fault = DeviceFault::locked;
    } else if (text == "slow") {
        settings.fault = DeviceFault::slow;
    } else if (const std::optional<std::uint16_t> address = stuckAddress(text)) {
        settings.fault = DeviceFault::stuck;
        settings.stuckAddress = *address;
    } else {
        throw SettingRefused(
            "PELORIN_SIM_FAULT=" + text +
            ": expected absent, locked, slow or stuck=ADDR (hexadecimal, 0 to 1FFF)");
    }
}

DeviceSettings settingsFromEnvironment() {
    constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    DeviceSettings settings;
    settings.writeTimeNs =
        numberSetting("PELORIN_SIM_WRITE_US", settings.writeTimeNs / 1000, limit) * 1000;
    settings.sckMinimumNs = numberSetting("PELORIN_SIM_SCK_MIN_NS", settings.sckMinimumNs, limit);
    readFault(settings);
    return settings;
}

FlashMemory memoryFromFile(const std::string& path) {
    FlashMemory erased;
    erased.fill(0xFF);
    if (path.empty()) return erased;
    try {
        return readFlashFile(path).value_or(erased);
    } catch (const FlashFileError& error) {
        throw SettingRefused("PELORIN_SIM_FLASH=" + path + ": " + error.what());
    }
}

// A device whose memory outlives the run: written back once, when the run releases the port,
// whichever way the program ended (a signal unwinds like an error report).
class KeptFlashDevice : public TargetDevice {
public:
    KeptFlashDevice(const DeviceSettings& settings, const FlashMemory& memory, std::string path)
        : device_(settings, memory), path_(std::move(path)) {}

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
            writeFlashFile(path_, device_.memory());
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

TargetDeviceMaker simulatedDeviceMakerFromEnvironment() {
    const DeviceSettings settings = settingsFromEnvironment();
    const std::string path = environmentText("PELORIN_SIM_FLASH");
    const FlashMemory memory = memoryFromFile(path);
    return [settings, memory, path]() -> std::unique_ptr<TargetDevice> {
        if (path.empty()) return std::make_unique<FlashDevice>(settings, memory);
        return std::make_unique<KeptFlashDevice>(settings, memory, path);
    };
}

}  // namespace pelorin
