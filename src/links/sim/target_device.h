#pragma once

#include <cstdint>

#include "links/sim/device_settings.h"
#include "platform/line_driver.h"

namespace pelorin {

// What hangs on the simulated board: sees every change of the lines it is driven by and drives
// the MISO line. Times are nanoseconds of a monotonic clock.
class TargetDevice {
public:
    virtual ~TargetDevice() = default;

    // Called whenever the programmer drives the lines.
    virtual void driveLines(IspLines lines, std::uint64_t nowNs) = 0;

    // The level the device puts on MISO now; true is high (read back as a 1 bit).
    virtual bool misoHigh(std::uint64_t nowNs) = 0;

    // The run is over; a device that keeps its memory writes it out (std::runtime_error when
    // it cannot).
    virtual void save() {}
};

// A device with a code memory and lock bits that the simulated board can keep beyond the run.
class FlashTargetDevice : public TargetDevice {
public:
    virtual const FlashMemory& memory() const = 0;
    virtual const LockBits& lockBits() const = 0;
};

}  // namespace pelorin
