#pragma once

namespace pelorin {

// How a run ended, as the process's exit status.
namespace exit_status {
inline constexpr int success = 0;
inline constexpr int errorReport = 1;  // also "*Unterbrochen*" and a refusal
inline constexpr int verifyFailed = 2;
inline constexpr int fileAnswersUsedUp = 3;
inline constexpr int hexFileRefused = 4;
inline constexpr int signalBase = 128;  // + the signal's number
}  // namespace exit_status

}  // namespace pelorin
