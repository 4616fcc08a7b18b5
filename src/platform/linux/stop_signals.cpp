#include "platform/linux/stop_signals.h"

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

void noteStopSignal(int signalNumber) {
    stopSignal.store(signalNumber);
}
void noteWindowResize(int) {
    windowResized.store(true);
}
void noteSuspendRequest(int) {
    suspendRequested.store(true);
}
void noteContinued(int) {
    continued.store(true);
}

// Without SA_RESTART, so that a signal also ends the wait of poll() or a sleep at once.
void setHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void installStopSignals() {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) setHandler(signalNumber, noteStopSignal);
    setHandler(SIGWINCH, noteWindowResize);
    setHandler(SIGTSTP, noteSuspendRequest);
    setHandler(SIGCONT, noteContinued);
    setHandler(SIGPIPE, SIG_IGN);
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

}  // namespace pelorin
