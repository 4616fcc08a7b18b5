#pragma once

#include <cstdint>
#include <memory>

#include "links/parallel/isp_wiring.h"
#include "links/parallel/parallel_port.h"
#include "platform/line_driver.h"

namespace pelorin {

// The device's lines on a parallel port's registers, wired as the wiring says: the three
// outputs are bits of the data register, MISO a bit of the status register. The LPT numbers
// and the BIOS data area that records their base addresses are this driver's alone.
class ParallelLineDriver : public LineDriver {
public:
    ParallelLineDriver(std::unique_ptr<ParallelPort> port, IspWiring wiring);

    // The little-endian word at 0x408 (LPT1) or 0x40A (LPT2) of the BIOS data area.
    std::uint16_t recordedBaseAddress(int lptNumber) override;
    // Claims the port, then writes 0 to its data, status and control register in this order,
    // which sets reset, clock and data to the device low.
    void claim(const PortPlace& place) override;
    void drive(IspLines lines) override;
    bool misoHigh() override;

private:
    std::unique_ptr<ParallelPort> port_;
    IspWiring wiring_;
    std::uint16_t base_ = 0;
};

}  // namespace pelorin
