#pragma once

#include <memory>

#include "platform/sim/target_device.h"

namespace pelorin {

// The device that the simulated board carries, set up from PELORIN_SIM_FLASH,
// PELORIN_SIM_WRITE_US, PELORIN_SIM_FAULT and PELORIN_SIM_SCK_MIN_NS. Raises SettingRefused
// for a value it does not understand.
std::unique_ptr<TargetDevice> makeSimulatedDeviceFromEnvironment();

}  // namespace pelorin
