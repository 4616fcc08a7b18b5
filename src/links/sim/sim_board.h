#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "links/sim/simulated_device.h"
#include "links/sim/target_device.h"
#include "platform/parallel_port.h"

namespace pelorin {

// Nanoseconds of a monotonic clock.
using NanosecondClock = std::function<std::uint64_t()>;
std::uint64_t steadyNanoseconds();

// A PC with LPT1 at 0x378 and LPT2 at 0x278 (so its BIOS data area says) and a target board on
// the port that is claimed, wired as ispWiring says. The board's device sees every write of the
// data register and drives MISO, which the status register shows inverted.
class SimBoard : public ParallelPort {
public:
    explicit SimBoard(TargetDeviceMaker makeDevice, NanosecondClock now = steadyNanoseconds);

    std::uint8_t readBiosByte(std::uint32_t physicalAddress) override;
    void claim(int lptNumber, std::uint16_t baseAddress) override;
    void writeByte(std::uint16_t address, std::uint8_t value) override;
    std::uint8_t readByte(std::uint16_t address) override;
    void release() override;

private:
    TargetDeviceMaker makeDevice_;
    NanosecondClock now_;
    std::unique_ptr<TargetDevice> device_;
    std::uint16_t base_ = 0;
    std::uint8_t data_ = 0;
    std::uint8_t control_ = 0;
    bool released_ = false;
    std::optional<std::string> saveFailure_;
};

}  // namespace pelorin
