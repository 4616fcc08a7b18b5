#include "platform/sim/simulated_device.h"

namespace pelorin {
namespace {

// Until the device model exists: nothing answers, MISO stays high.
class AbsentDevice : public TargetDevice {
public:
    void driveLines(std::uint8_t, std::uint64_t) override {}
    bool misoHigh(std::uint64_t) override { return true; }
};

}  // namespace

TargetDeviceMaker simulatedDeviceMakerFromEnvironment() {
    return [] { return std::make_unique<AbsentDevice>(); };
}

}  // namespace pelorin
