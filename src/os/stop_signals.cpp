#include "os/stop_signals.h"

#include <poll.h>

#include <atomic>
#include <csignal>
#include <vector>

#include "platform/stop_request.h"

namespace pelorin {
namespace {

// A signal handler can only reach the program through globals; these flags are all they set.
std::atomic<int> stopSignal{0};
std::atomic<bool> windowResized{false};
std::atomic<bool> suspendRequested{false};
std::atomic<bool> continued{false};
std::atomic<unsigned> signalCount{0};

// Every signal whose default action ends the process and that a handler can take asks the
// program to stop, so that the device is released first and the run ends with 128 + n. SIGQUIT
// and SIGXCPU among them would leave a core file, which after the unwinding would show nothing
// of the moment they came. Left at their defaults: the faults of the program itself (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS), where a handler that returns meets the fault again,
// and SIGABRT, which abort() raises again whatever a handler does; their core file shows where
// the program failed. SIGPIPE and SIGXFSZ are ignored (installStopSignals).
std::vector<int> endingSignals() {
    std::vector<int> signals{SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                             SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO};
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
        signals.push_back(signalNumber);
    return signals;
}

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
// A continue undoes a stop not yet acted on, as the kernel drops a stop signal still pending
// when SIGCONT comes: the program was told to go on, and must not stop later by itself.
void noteContinued(int) {
    suspendRequested.store(false);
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

const sigset_t& notedSignalSet() {
    static const sigset_t noted = [] {
        sigset_t set;
        sigemptyset(&set);
        for (const int signalNumber : endingSignals()) sigaddset(&set, signalNumber);
        for (const int signalNumber : {SIGWINCH, SIGTSTP, SIGCONT}) sigaddset(&set, signalNumber);
        return set;
    }();
    return noted;
}

}  // namespace

void holdStopSignals() {
    sigprocmask(SIG_BLOCK, &notedSignalSet(), nullptr);
}

void installStopSignals() {
    for (const int signalNumber : endingSignals()) setHandler(signalNumber, noteStopSignal);
    setHandler(SIGWINCH, noteWindowResize);
    setHandler(SIGTSTP, noteSuspendRequest);
    setHandler(SIGCONT, noteContinued);
    setHandler(SIGPIPE, SIG_IGN);
    setHandler(SIGXFSZ, SIG_IGN);
    sigprocmask(SIG_UNBLOCK, &notedSignalSet(), nullptr);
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
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &notedSignalSet(), &previous);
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
