#pragma once

#include "console/console.h"
#include "isp/device_commands.h"
#include "isp/device_parts.h"

namespace pelorin {

enum class LockOutcome {
    set,
    notConfirmed,  // the part reports its lock bits, and they are not the mode
};

// Sets the lock mode and shows one line that says what was set. A part that reports its lock
// bits is asked afterwards whether they hold the mode.
LockOutcome lockDevice(Console& console, const DeviceLink& device, const DevicePart& part,
                       int mode);

}  // namespace pelorin
