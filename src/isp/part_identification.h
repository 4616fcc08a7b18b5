#pragma once

#include <vector>

#include "isp/device_commands.h"
#include "isp/device_parts.h"

namespace pelorin {

// The part on a link that takes only 4-byte frames, where PELORIN_DEVICE named none: the 4-byte
// parts answer Programming Enable and Read Signature alike, and the signature names the part.
// A part that shows none (no answer, lock mode 3 or 4, a signature of no part) is taken as the
// largest of them, so that the run goes on to say what it found, as for a part that was named;
// one whose lock hid the signature is known by the one its erase uncovers (programChip).
// The device is released again before the part is returned.
const DevicePart& partBySignature(const DeviceLink& device);

// The parts partBySignature may find: those of 4-byte frames.
std::vector<const DevicePart*> partsFoundBySignature();

}  // namespace pelorin
