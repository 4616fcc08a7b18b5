#pragma once

#include <functional>

#include "console/console.h"
#include "isp/device_commands.h"
#include "isp/device_parts.h"
#include "isp/programming_run.h"
#include "platform/production_record.h"
#include "run/run_state.h"

namespace pelorin {

// The programming of the loaded image: one chip, or with --repeat one after another on the one
// port with the one erase answer, each after the question whether the next follows. Before a
// chip is programmed it takes its serial number (--serial-number) from the record and stamps it
// into the image; after it, the device is released and the chip's row goes into the record. A
// failed chip does not end the series; a record that is lost does (RecordLost), on the screen
// with the row it could not keep. Returns whether every chip was programmed, verified and
// recorded. Raises a Refusal before the first chip when the serial number's place is past the
// memory or holds the file's data. A part found by the signature (partUncovered given) gives way
// to the one a chip's signature names once its erase has uncovered it, for that chip and those
// after it; partUncovered is told of it.
bool programChips(Console& console, const DeviceLink& device, ProductionRecord& record,
                  const DevicePart& part, RunState& state,
                  const std::function<void(const DevicePart&)>& partUncovered = {});

}  // namespace pelorin
