#include "isp/crystal_timing.h"

#include <cmath>

#include "errors/refusal.h"

namespace pelorin {
namespace {

constexpr double nanosecondsPerSecond = 1e9;
constexpr std::uint32_t hertzPerMegahertz = 1'000'000;

// Whole nanoseconds, rounded up: a wait is never shorter than the time it stands for.
std::uint64_t wholeNanoseconds(double nanoseconds) {
    return static_cast<std::uint64_t>(std::ceil(nanoseconds));
}

std::string rangeText(const DevicePart& part) {
    const std::string highest = megahertzText(part.highestCrystalHz);
    if (part.lowestCrystalHz <= 1) return "bis " + highest;
    return megahertzText(part.lowestCrystalHz) + " bis " + highest;
}

}  // namespace

CrystalTiming crystalTiming(const DevicePart& part, std::uint32_t crystalHz) {
    const double periodNs = nanosecondsPerSecond / crystalHz;
    const double writeCycleNs =
        part.writeCycleClocks * periodNs + part.writeCycleMicroseconds * 1000.0;
    return {
        .sckPhaseNs = wholeNanoseconds(part.sckPhaseClocks * periodNs * sckPhaseMargin),
        .writeCycleNs = wholeNanoseconds(writeCycleNs * writeCycleMargin),
        .settleNs = oscillatorSettleNs,
    };
}

void checkCrystal(const DevicePart& part, std::uint32_t crystalHz) {
    if (crystalHz >= part.lowestCrystalHz && crystalHz <= part.highestCrystalHz) return;
    // In the words of the other settings' refusals.
    throw Refusal({"PELORIN_CRYSTAL=" + megahertzText(crystalHz) + " ist f\x81r den " +
                       std::string(part.shownName) + " ung\x81ltig.",
                   "M\x94gliche Werte: " + rangeText(part) +
                       " (MHz), der Quarz der Zielplatine; ohne die Einstellung gilt die "
                       "Zeitbasis."});
}

std::string crystalRowText(const DevicePart& part, std::uint32_t crystalHz) {
    const CrystalTiming timing = crystalTiming(part, crystalHz);
    std::string text = "Quarz " + megahertzText(crystalHz) + " MHz (PELORIN_CRYSTAL): SCK-Phase " +
                       std::to_string(timing.sckPhaseNs) + " ns";
    if (timing.writeCycleNs > 0)
        text += ", Schreiben " + std::to_string((timing.writeCycleNs + 999) / 1000) + " \xE6s";
    return text;
}

std::string crystalHintLine(std::uint32_t crystalHz) {
    return "      Quarz zu hoch eingestellt? PELORIN_CRYSTAL=" + megahertzText(crystalHz) +
           " pr\x81"
           "fen oder weglassen.";
}

std::string megahertzText(std::uint32_t crystalHz) {
    std::string text = std::to_string(crystalHz / hertzPerMegahertz);
    std::string fraction = std::to_string(crystalHz % hertzPerMegahertz + hertzPerMegahertz);
    fraction.erase(0, 1);  // the six places, leading zeros kept
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return fraction.empty() ? text : text + "." + fraction;
}

}  // namespace pelorin
