#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "links/sim/simulated_device.h"
#include "links/sim/target_device.h"
#include "platform/line_driver.h"

namespace pelorin {

// Nanoseconds of a monotonic clock.
using NanosecondClock = std::function<std::uint64_t()>;
std::uint64_t steadyNanoseconds();

// A target board whose device takes the lines straight: it is made when the board is claimed
// (which drives every line low), sees every change of them and drives MISO. The board stands
// for the whole bench, port and all; the backend table gives it the parallel port's course.
// What the device keeps beyond the run is saved whenever the target is let go (RST falls and
// every line is low: a chip of a series is done) and when the port is released.
class SimBoard : public LineDriver {
public:
    explicit SimBoard(TargetDeviceMaker makeDevice, NanosecondClock now = steadyNanoseconds);

    void claim(const PortPlace& place) override;
    void drive(IspLines lines) override;
    bool misoHigh() override;
    void release() override;

private:
    void keepMemory();

    TargetDeviceMaker makeDevice_;
    NanosecondClock now_;
    std::unique_ptr<TargetDevice> device_;
    bool resetHigh_ = false;
    std::optional<std::string> saveFailure_;
};

}  // namespace pelorin
