#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "links/gpio/gpio_system.h"

namespace pelorin::testing {

struct FakeGpioLine {
    std::string name;
    std::string consumer;  // a holder that is not this program, when used
    bool used = false;
};

struct FakeGpioChip {
    std::string name;  // "gpiochip0"
    std::string label;
    std::vector<FakeGpioLine> lines;
    int openError = 0;      // the errno that open answers, 0 to open
    int chipInfoError = 0;  // the errno that the chip information answers, 0 to answer
    std::string group = "gpio";
};

inline FakeGpioChip fakeChip(const std::string& name, const std::string& label, int lineCount) {
    FakeGpioChip chip{name, label, {}, 0, 0, "gpio"};
    for (int offset = 0; offset < lineCount; ++offset)
        chip.lines.push_back({"GPIO" + std::to_string(offset), "", false});
    return chip;
}

// A line of the request as the kernel configures it: the attributes override the request's
// flags for the lines in their mask, the first attribute of an id winning.
struct RequestedLine {
    std::uint32_t offset;
    bool output;
    bool initiallyHigh;
    bool pulledUp;
    bool operator==(const RequestedLine&) const = default;
};

inline std::vector<RequestedLine> requestedLines(const gpio_v2_line_request& request) {
    std::vector<RequestedLine> lines;
    for (std::uint32_t index = 0; index < request.num_lines; ++index) {
        const std::uint64_t bit = std::uint64_t{1} << index;
        std::uint64_t flags = request.config.flags;
        std::uint64_t values = 0;
        bool flagsSet = false, valuesSet = false;
        for (std::uint32_t attribute = 0; attribute < request.config.num_attrs; ++attribute) {
            const gpio_v2_line_config_attribute& entry = request.config.attrs[attribute];
            if ((entry.mask & bit) == 0) continue;
            if (entry.attr.id == GPIO_V2_LINE_ATTR_ID_FLAGS && !flagsSet)
                flags = entry.attr.flags, flagsSet = true;
            if (entry.attr.id == GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES && !valuesSet)
                values = entry.attr.values, valuesSet = true;
        }
        lines.push_back({request.offsets[index], (flags & GPIO_V2_LINE_FLAG_OUTPUT) != 0,
                         (values & bit) != 0, (flags & GPIO_V2_LINE_FLAG_BIAS_PULL_UP) != 0});
    }
    return lines;
}

// The GPIO character device of a few chips, answering as the kernel does where the backend
// could go wrong: offsets on the chip, no line twice, zeroed padding, a used line busy, writes
// only to outputs. Records every request and every value call; a call can be made to fail.
class FakeGpioSystem : public GpioSystem {
public:
    static constexpr int linesDescriptor = 100;

    std::vector<FakeGpioChip> chips;
    int requestError = 0;  // the errno that the line request answers, 0 to grant it
    int biasError = 0;     // the errno that a request with a bias answers, 0 to grant it

    struct Values {
        std::uint64_t bits;
        std::uint64_t mask;
        bool operator==(const Values&) const = default;
    };
    std::vector<gpio_v2_line_request> requests;
    std::vector<Values> writes;
    std::vector<std::uint64_t> readMasks;
    int failingWrite = -1;  // the index of the write that fails with EIO
    std::set<int> openDescriptors;
    std::vector<std::string> opened;

    // What drives the inputs: the level of an input line by its offset.
    std::function<bool(std::uint32_t offset)> inputHigh = [](std::uint32_t) { return false; };
    // Told of every granted write: the level of every output line by its offset.
    std::function<void(const std::map<std::uint32_t, bool>&)> outputsChanged;

    // The lines of the granted request, none before.
    const std::vector<RequestedLine>& granted() const { return lines_; }

    std::vector<std::string> chipPaths() override {
        std::vector<std::string> paths;
        for (const FakeGpioChip& chip : chips) paths.push_back("/dev/" + chip.name);
        return paths;
    }
    std::string owningGroup(const std::string& path) override {
        const FakeGpioChip* chip = chipAt(path);
        return chip ? chip->group : "";
    }
    int open(const std::string& path) override {
        opened.push_back(path);
        const FakeGpioChip* chip = chipAt(path);
        if (!chip) return -ENOENT;
        if (chip->openError != 0) return -chip->openError;
        const int descriptor = 10 + static_cast<int>(chip - chips.data());
        openDescriptors.insert(descriptor);
        return descriptor;
    }
    int chipInfo(int descriptor, gpiochip_info& info) override {
        const FakeGpioChip& chip = chips.at(descriptor - 10);
        if (chip.chipInfoError != 0) return -chip.chipInfoError;
        std::strncpy(info.name, chip.name.c_str(), sizeof info.name - 1);
        std::strncpy(info.label, chip.label.c_str(), sizeof info.label - 1);
        info.lines = static_cast<std::uint32_t>(chip.lines.size());
        return 0;
    }
    int lineInfo(int descriptor, gpio_v2_line_info& info) override {
        const FakeGpioChip& chip = chips.at(descriptor - 10);
        if (info.offset >= chip.lines.size()) return -EINVAL;
        const FakeGpioLine& line = chip.lines[info.offset];
        std::strncpy(info.name, line.name.c_str(), sizeof info.name - 1);
        std::strncpy(info.consumer, line.consumer.c_str(), sizeof info.consumer - 1);
        info.flags = line.used ? GPIO_V2_LINE_FLAG_USED : 0;
        return 0;
    }
    int requestLines(int descriptor, gpio_v2_line_request& request) override {
        requests.push_back(request);
        if (requestError != 0) return -requestError;
        const bool biased = (request.config.flags & GPIO_V2_LINE_FLAG_BIAS_PULL_UP) != 0;
        if (biased && biasError != 0) return -biasError;
        if (const int error = kernelCheck(chips.at(descriptor - 10), request); error != 0)
            return -error;
        lines_ = requestedLines(request);
        levels_.clear();
        for (const RequestedLine& line : lines_) levels_[line.offset] = line.initiallyHigh;
        request.fd = linesDescriptor;
        openDescriptors.insert(linesDescriptor);
        return 0;
    }
    int setValues(int descriptor, gpio_v2_line_values& values) override {
        writes.push_back({values.bits, values.mask});
        if (descriptor != linesDescriptor || !openDescriptors.count(descriptor)) return -EBADF;
        if (static_cast<int>(writes.size()) - 1 == failingWrite) return -EIO;
        for (std::size_t index = 0; index < lines_.size(); ++index)
            if ((values.mask >> index) & 1) {
                if (!lines_[index].output) return -EPERM;
                levels_[lines_[index].offset] = (values.bits >> index) & 1;
            }
        if (outputsChanged) outputsChanged(levels_);
        return 0;
    }
    int getValues(int descriptor, gpio_v2_line_values& values) override {
        readMasks.push_back(values.mask);
        if (descriptor != linesDescriptor || !openDescriptors.count(descriptor)) return -EBADF;
        values.bits = 0;
        for (std::size_t index = 0; index < lines_.size(); ++index) {
            if (((values.mask >> index) & 1) == 0) continue;
            const RequestedLine& line = lines_[index];
            const bool high = line.output ? levels_[line.offset] : inputHigh(line.offset);
            if (high) values.bits |= std::uint64_t{1} << index;
        }
        return 0;
    }
    void close(int descriptor) override { openDescriptors.erase(descriptor); }

    bool level(std::uint32_t offset) const { return levels_.at(offset); }

private:
    const FakeGpioChip* chipAt(const std::string& path) const {
        const auto found = std::find_if(chips.begin(), chips.end(), [&](const FakeGpioChip& chip) {
            return "/dev/" + chip.name == path;
        });
        return found == chips.end() ? nullptr : &*found;
    }

    static int kernelCheck(const FakeGpioChip& chip, const gpio_v2_line_request& request) {
        if (request.num_lines == 0 || request.num_lines > GPIO_V2_LINES_MAX) return EINVAL;
        const auto zero = [](const auto& padding) {
            return std::all_of(std::begin(padding), std::end(padding),
                               [](auto word) { return word == 0; });
        };
        if (!zero(request.padding) || !zero(request.config.padding)) return EINVAL;
        std::set<std::uint32_t> seen;
        for (std::uint32_t index = 0; index < request.num_lines; ++index) {
            const std::uint32_t offset = request.offsets[index];
            if (offset >= chip.lines.size()) return EINVAL;
            if (!seen.insert(offset).second || chip.lines[offset].used) return EBUSY;
        }
        return 0;
    }

    std::vector<RequestedLine> lines_;
    std::map<std::uint32_t, bool> levels_;
};

}  // namespace pelorin::testing
