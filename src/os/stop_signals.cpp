#include "os/stop_signals.h"

#include <poll.h>

#include <atomic>
#include <csignal>

#include "platform/stop_request.h"

namespace pelorin {
namespace {

// A signal handler can only reach the program through globals; these flags are all they set.
std::atomic<int> stopSignal{0};
std::atomic<bool> windowResized{false};
std::atomic<bool> suspendRequested{false};
std::atomic<bool> continued{false};
std::atomic<unsigned> signalCount{0};

constexpr int notedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};

void noteStopSignal(int signalNumber) {
    stopSignal.store(signalNumber);
    ++signalCount;
}
void noteWindowResize(int) {
    windowResized.store(true);
    ++signalCount;
}
void noteSuspendRequest(int) {
    suspendRequested.store(true);
    ++signalCount;
}
void noteContinued(int) {
    continued.store(true);
    ++signalCount;
}

// Without SA_RESTART, so that a signal also ends the wait of poll() or a sleep at once.
void setHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

sigset_t notedSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : notedSignals) sigaddset(&set, signalNumber);
    return set;
}

}  // namespace

void holdStopSignals() {
    const sigset_t noted = notedSignalSet();
    sigprocmask(SIG_BLOCK, &noted, nullptr);
}

void installStopSignals() {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) setHandler(signalNumber, noteStopSignal);
    setHandler(SIGWINCH, noteWindowResize);
    setHandler(SIGTSTP, noteSuspendRequest);
    setHandler(SIGCONT, noteContinued);
    setHandler(SIGPIPE, SIG_IGN);
    setHandler(SIGXFSZ, SIG_IGN);
    const sigset_t noted = notedSignalSet();
    sigprocmask(SIG_UNBLOCK, &noted, nullptr);
}

void throwIfStopRequested() {
    if (const int signalNumber = stopSignal.exchange(0)) throw StopRequested{signalNumber};
}

int pendingStopSignal() {
    return stopSignal.load();
}

bool takeWindowResize() {
    return windowResized.exchange(false);
}

bool takeSuspendRequest() {
    return suspendRequested.exchange(false);
}

bool takeContinued() {
    return continued.exchange(false);
}

void suspendProcess() {
    setHandler(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    setHandler(SIGTSTP, noteSuspendRequest);
}

unsigned signalsSoFar() {
    return signalCount.load();
}

// The signals stay blocked from the look at the count until ppoll() unblocks them atomically
// as it starts to sleep: one that comes in between is delivered inside ppoll() and wakes it.
short sleepUntilInputOrSignal(int descriptor, std::optional<std::chrono::nanoseconds> longest,
                              unsigned seen, short events) {
    const sigset_t noted = notedSignalSet();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &noted, &previous);
    pollfd input{descriptor, events, 0};  // poll() passes over a negative descriptor
    if (signalCount.load() == seen) {
        timespec timeout{};
        if (longest) {
            timeout.tv_sec = static_cast<std::time_t>(longest->count() / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(longest->count() % 1'000'000'000);
        }
        if (ppoll(&input, 1, longest ? &timeout : nullptr, &previous) <= 0) input.revents = 0;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return input.revents;
}

void sleepUntilOrStopped(std::chrono::steady_clock::time_point until) {
    for (;;) {
        const unsigned seen = signalsSoFar();
        throwIfStopRequested();
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return;
        sleepUntilInputOrSignal(-1, until - now, seen);
    }
}

}  // namespace pelorin
