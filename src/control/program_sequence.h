#pragma once

#include "platform/platform.h"

namespace pelorin {

// How a run ended, as the process's exit status.
namespace exit_status {
inline constexpr int success = 0;
inline constexpr int errorReport = 1;  // also "*Unterbrochen*" and a port that can't be used
inline constexpr int verifyFailed = 2;
inline constexpr int fileAnswersUsedUp = 3;
inline constexpr int hexFileRefused = 4;
inline constexpr int signalBase = 128;  // + the signal's number
}  // namespace exit_status

// Runs every stage once, in order, and returns the exit status.
int runProgramSequence(Platform& platform);

}  // namespace pelorin
