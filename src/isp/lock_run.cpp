#include "isp/lock_run.h"

#include <string>

#include "isp/device_commands.h"

namespace pelorin {
namespace {

// What each mode forbids, for modes 2, 3 and 4; each includes the one before it. The line
// stays within the 80 columns.
constexpr const char* modeEffects[] = {
    "kein Programmieren mehr",
    "kein Programmieren oder Lesen mehr",
    "kein Programmieren, Lesen oder externes Ausf\x81hren",
};

void showLine(Console& console, const std::string& line) {
    console.printText(line);
    console.endLine();
}

}  // namespace

LockOutcome lockDevice(Console& console, const DeviceLink& device, const DevicePart& part,
                       int mode) {
    writeLockBits(device, part, mode);
    const std::string modeText = "Sperrmodus " + std::to_string(mode);
    const std::optional<int> reported = readLockMode(device, part);
    if (reported && *reported != mode) {
        showLine(console, "      ****   " + modeText + " nicht gesetzt, der Baustein meldet " +
                              std::to_string(*reported) + "   ****");
        return LockOutcome::notConfirmed;
    }
    showLine(console, "      " + modeText + " gesetzt: " + modeEffects[mode - lowestLockMode]);
    return LockOutcome::set;
}

}  // namespace pelorin
