#include "isp/part_identification.h"

#include <algorithm>

namespace pelorin {
namespace {

const DevicePart& largestFourBytePart() {
    const DevicePart* largest = nullptr;
    for (const DevicePart* part : partsFoundBySignature())
        if (!largest || part->memorySize > largest->memorySize) largest = part;
    return *largest;
}

}  // namespace

std::vector<const DevicePart*> partsFoundBySignature() {
    std::vector<const DevicePart*> parts;
    for (const DevicePart& part : deviceParts())
        if (part.frameLength == 4) parts.push_back(&part);
    return parts;
}

const DevicePart& partBySignature(const DeviceLink& device) {
    const DevicePart& probe = largestFourBytePart();
    const DeviceEntry entry = enterProgrammingMode(device, probe);
    device.link.releaseTarget();
    if (entry.outcome != EntryOutcome::wrongSignature) return probe;
    const DevicePart* found = partWithSignature(entry.signature);
    return found && found->frameLength == 4 ? *found : probe;
}

}  // namespace pelorin
