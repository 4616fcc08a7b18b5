#include "platform/linux/real_time_clock.h"

#include <ctime>

namespace pelorin {

float RealTimeClock::clockSeconds() {
    std::timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec +
                              now.tv_nsec / 1e9);
}

}  // namespace pelorin
