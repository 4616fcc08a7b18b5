#include "isp/part_identification.h"

#include <algorithm>

namespace pelorin {
namespace {

const DevicePart& largestFourBytePart() {
    const DevicePart* largest = nullptr;
    for (const DevicePart& part : deviceParts())
        if (part.frameLength == 4 && (!largest || part.memorySize > largest->memorySize))
            largest = &part;
    return *largest;
}

}  // namespace

const DevicePart& partBySignature(const DeviceLink& device) {
    const DevicePart& probe = largestFourBytePart();
    const DeviceEntry entry = enterProgrammingMode(device, probe);
    device.link.releaseTarget();
    if (entry.outcome != EntryOutcome::wrongSignature) return probe;
    const DevicePart* found = partWithSignature(entry.signature);
    return found && found->frameLength == 4 ? *found : probe;
}

}  // namespace pelorin
