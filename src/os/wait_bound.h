#pragma once

#include <time.h>

#include <chrono>

namespace pelorin {

// Bounds a wait that the kernel offers only without end (flock): from the given time on, and
// every 20 ms after it while the bound lives, a signal (SIGRTMIN, whose handler does nothing)
// breaks the calling thread's blocking call with EINTR, so that the caller sees the time is
// up. The repeats cover a signal that came just before the caller entered its call again.
// Without a timer (the kernel's are used up) it is not armed, and the caller must not begin a
// wait without end.
class WaitBound {
public:
    explicit WaitBound(std::chrono::nanoseconds longest);
    ~WaitBound();
    WaitBound(const WaitBound&) = delete;
    WaitBound& operator=(const WaitBound&) = delete;

    bool armed() const { return armed_; }
    bool passed() const;

private:
    std::chrono::steady_clock::time_point end_;
    timer_t timer_{};
    bool armed_ = false;
};

}  // namespace pelorin
