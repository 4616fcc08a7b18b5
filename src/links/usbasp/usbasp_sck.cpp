#include "links/usbasp/usbasp_sck.h"

namespace pelorin {
namespace {

constexpr int firstHardwareCode = 8;

}  // namespace

std::uint64_t sckPhaseNsOfCode(int code) {
    if (code >= firstHardwareCode) {
        const std::uint64_t divisor = std::uint64_t{4} << (fastestSckCode - code);
        return divisor * 1000 / 24;  // half of divisor periods of 12 MHz
    }
    const std::uint64_t ticks = std::uint64_t{3} << (7 - code);  // timer 0 at 12 MHz / 64
    return ticks * 64 * 1000 / 12;
}

int sckCodeForPhase(std::uint64_t phaseNs) {
    for (int code = fastestSckCode; code > slowestSckCode; --code)
        if (sckPhaseNsOfCode(code) >= phaseNs) return code;
    return slowestSckCode;
}

std::string sckCodeText(int code) {
    static constexpr const char* texts[] = {
        "500 Hz",    "1 kHz",     "2 kHz",   "4 kHz",   "8 kHz",   "16 kHz", "32 kHz",
        "93.75 kHz", "187.5 kHz", "375 kHz", "750 kHz", "1.5 MHz", "3 MHz"};
    if (code < slowestSckCode || code > fastestSckCode) return "?";
    return texts[code - slowestSckCode];
}

}  // namespace pelorin
