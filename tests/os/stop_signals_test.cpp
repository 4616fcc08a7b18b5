#include "os/stop_signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "os/signal_fixture.h"
#include "platform/stop_request.h"

namespace pelorin {
namespace {

using StopSignalSleep = testing::ProgramSignals;
using std::chrono::seconds;
using std::chrono::steady_clock;

// The signal lands after the waiter has looked at its notes and before it sleeps: the count it
// read before looking ends the sleep at once instead of after its whole time.
TEST_F(StopSignalSleep, SignalBetweenTheLookAndTheSleepEndsTheSleepAtOnce) {
    for (const int signalNumber : {SIGWINCH, SIGTERM, SIGCONT}) {
        const unsigned seen = signalsSoFar();
        raise(signalNumber);
        const auto start = steady_clock::now();
        sleepUntilInputOrSignal(-1, seconds(20), seen);
        EXPECT_LT(steady_clock::now() - start, seconds(10)) << signalNumber;
    }
    takeWindowResize();
    takeContinued();
    EXPECT_EQ(pendingStopSignal(), SIGTERM);
    EXPECT_THROW(throwIfStopRequested(), StopRequested);
}

using StopSignalNotes = testing::ProgramSignals;

// A continue before the stop was acted on undoes it, as the kernel drops a stop signal that is
// still pending when SIGCONT comes; a stop after a continue stands.
TEST_F(StopSignalNotes, AContinueUndoesAStopNotYetActedOn) {
    raise(SIGTSTP);
    raise(SIGCONT);
    EXPECT_FALSE(takeSuspendRequest());
    EXPECT_TRUE(takeContinued());
    raise(SIGCONT);
    raise(SIGTSTP);
    EXPECT_TRUE(takeSuspendRequest());
    takeContinued();
}

TEST_F(StopSignalNotes, EverySignalThatWouldEndTheProgramAsksItToStop) {
    for (const int signalNumber : {SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, SIGRTMIN, SIGRTMAX}) {
        raise(signalNumber);
        EXPECT_EQ(pendingStopSignal(), signalNumber);
        EXPECT_THROW(throwIfStopRequested(), StopRequested);
    }
}

TEST_F(StopSignalSleep, InputOrItsEndEndsTheSleep) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "x", 1), 1);
    const auto start = steady_clock::now();
    sleepUntilInputOrSignal(ends[0], seconds(20), signalsSoFar());
    char byte = 0;
    ASSERT_EQ(read(ends[0], &byte, 1), 1);
    close(ends[1]);
    sleepUntilInputOrSignal(ends[0], seconds(20), signalsSoFar());
    EXPECT_LT(steady_clock::now() - start, seconds(10));
    close(ends[0]);
}

}  // namespace
}  // namespace pelorin
