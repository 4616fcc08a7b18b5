#include "os/real_time_clock.h"

#include <utility>

#include "os/stop_signals.h"

namespace pelorin {

LocalDaySeconds::LocalDaySeconds(SecondOfDay secondOfDay) : secondOfDay_(std::move(secondOfDay)) {}

float LocalDaySeconds::at(const std::timespec& now) {
    if (now.tv_sec != cachedSecond_) {
        cachedSecond_ = now.tv_sec;
        cachedSecondOfDay_ = secondOfDay_(now.tv_sec);
    }
    return static_cast<float>(cachedSecondOfDay_ + now.tv_nsec * 1e-9);
}

long LocalDaySeconds::systemSecondOfDay(std::time_t second) {
    std::tm local{};
    localtime_r(&second, &local);
    return (local.tm_hour * 60L + local.tm_min) * 60L + local.tm_sec;
}

float RealTimeClock::clockSeconds() {
    throwIfStopRequested();
    std::timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return daySeconds_.at(now);
}

std::uint64_t RealTimeClock::steadyNanoseconds() {
    throwIfStopRequested();
    std::timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u +
           static_cast<std::uint64_t>(now.tv_nsec);
}

double RealTimeClock::runningSeconds() {
    std::timespec ran{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ran);
    return static_cast<double>(ran.tv_sec) + ran.tv_nsec * 1e-9;
}

WallTime RealTimeClock::wallTime() {
    std::timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return {static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9,
            static_cast<std::int32_t>(local.tm_gmtoff)};
}

}  // namespace pelorin
