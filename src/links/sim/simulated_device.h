#pragma once

#include <functional>
#include <memory>

#include "links/sim/device_settings.h"
#include "links/sim/target_device.h"

namespace pelorin {

using TargetDeviceMaker = std::function<std::unique_ptr<TargetDevice>()>;

// The device model of the part the settings name, holding memory and lock bits.
std::unique_ptr<FlashTargetDevice> makeSimulatedPart(const DeviceSettings& settings,
                                                     const FlashMemory& memory,
                                                     const LockBits& lockBits = {});

// Takes up the memory file now (links/sim/kept_memory_file.h), raising Refusal when it can't
// be used, and returns what makes the device once the simulated board's port is claimed.
TargetDeviceMaker simulatedDeviceMaker(const SimulatedDeviceSettings& settings);

}  // namespace pelorin
