#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "links/parallel/parallel_port.h"

namespace pelorin::testing {

// A parallel port's registers that record every access in order. Status reads come from a script
// (then a default), or from a function of the accesses so far.
class RecordingPort : public ParallelPort {
public:
    struct Access {
        enum Kind { write, read } kind;
        std::uint16_t address;
        std::uint8_t value;
        bool operator==(const Access&) const = default;
    };

    std::map<std::uint32_t, std::uint8_t> bios{
        {0x408, 0x78}, {0x409, 0x03}, {0x40A, 0x78}, {0x40B, 0x02}};
    std::deque<std::uint8_t> statusScript;
    std::uint8_t statusDefault = 0x7F;
    std::function<std::uint8_t(const RecordingPort&)> statusSource;  // wins when set
    std::vector<Access> accesses;
    int claimedLpt = 0;
    std::uint16_t claimedBase = 0;

    std::uint8_t readBiosByte(std::uint32_t physicalAddress) override {
        const auto found = bios.find(physicalAddress);
        return found == bios.end() ? 0 : found->second;
    }
    void claim(int lptNumber, std::uint16_t baseAddress) override {
        claimedLpt = lptNumber;
        claimedBase = baseAddress;
    }
    void writeByte(std::uint16_t address, std::uint8_t value) override {
        accesses.push_back({Access::write, address, value});
    }
    std::uint8_t readByte(std::uint16_t address) override {
        std::uint8_t value = statusDefault;
        if (statusSource) {
            value = statusSource(*this);
        } else if (!statusScript.empty()) {
            value = statusScript.front();
            statusScript.pop_front();
        }
        accesses.push_back({Access::read, address, value});
        return value;
    }

    // The values written to one address, in order.
    std::vector<std::uint8_t> writesTo(std::uint16_t address) const {
        std::vector<std::uint8_t> values;
        for (const Access& access : accesses)
            if (access.kind == Access::write && access.address == address)
                values.push_back(access.value);
        return values;
    }
};

}  // namespace pelorin::testing
