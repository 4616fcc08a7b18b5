#include "os/wait_bound.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pelorin {
namespace {

constexpr long repeatNs = 20'000'000;

void interruptOnly(int) {}

// Once, and for good: a signal of the timer still on its way when the bound is dropped must
// not meet the default action, which ends the process. Without SA_RESTART, so that the signal
// breaks the call instead of resuming it.
bool interruptingHandlerStands() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = interruptOnly;
        sigemptyset(&action.sa_mask);
        return sigaction(SIGRTMIN, &action, nullptr) == 0;
    }();
    return installed;
}

timespec timespecOf(std::chrono::nanoseconds duration) {
    const long long count = duration.count() > 0 ? duration.count() : 1;
    return {static_cast<time_t>(count / 1'000'000'000), static_cast<long>(count % 1'000'000'000)};
}

}  // namespace

WaitBound::WaitBound(std::chrono::nanoseconds longest)
    : end_(std::chrono::steady_clock::now() + longest) {
    if (!interruptingHandlerStands()) return;
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGRTMIN;
    event._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
    if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
    const itimerspec times{.it_interval = {0, repeatNs}, .it_value = timespecOf(longest)};
    armed_ = timer_settime(timer_, 0, &times, nullptr) == 0;
    if (!armed_) timer_delete(timer_);
}

WaitBound::~WaitBound() {
    if (armed_) timer_delete(timer_);
}

bool WaitBound::passed() const {
    return std::chrono::steady_clock::now() >= end_;
}

}  // namespace pelorin
