#pragma once

#include <functional>
#include <memory>

#include "platform/sim/target_device.h"

namespace pelorin {

using TargetDeviceMaker = std::function<std::unique_ptr<TargetDevice>()>;

// Reads PELORIN_SIM_FLASH, PELORIN_SIM_WRITE_US, PELORIN_SIM_FAULT and PELORIN_SIM_SCK_MIN_NS
// now, raising SettingRefused for a value it does not understand, and returns what makes the
// device once the simulated board's port is claimed.
TargetDeviceMaker simulatedDeviceMakerFromEnvironment();

}  // namespace pelorin
