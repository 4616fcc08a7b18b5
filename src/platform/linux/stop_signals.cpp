#include "platform/linux/stop_signals.h"

#include <atomic>
#include <csignal>

#include "platform/stop_request.h"

namespace pelorin {
namespace {

// A signal handler can only reach the program through a global; this one flag is all it sets.
std::atomic<int> pendingStopSignal{0};

void noteStopSignal(int signalNumber) { pendingStopSignal.store(signalNumber); }

}  // namespace

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &action, nullptr);
}

void throwIfStopRequested() {
    if (const int signalNumber = pendingStopSignal.load(std::memory_order_relaxed))
        throw StopRequested{signalNumber};
}

}  // namespace pelorin
