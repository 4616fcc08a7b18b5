#pragma once

#include <poll.h>

#include <chrono>
#include <optional>

namespace pelorin {

// The signals the program reacts to. Their handlers only note that a signal came; the program
// looks at the notes where it waits or draws.
//
// SIGINT, SIGTERM, SIGHUP and every other signal whose default would end the program and that
// a handler can take (SIGQUIT, SIGUSR1, SIGALRM, the real-time signals, ...) ask the program to
// stop: the backends that the program waits in (clock, keyboard, command interpreter) call
// throwIfStopRequested and unwind with StopRequested. SIGWINCH, SIGTSTP and SIGCONT concern
// the terminal; a SIGCONT undoes a SIGTSTP not yet acted on. SIGPIPE and SIGXFSZ are
// ignored, so that a closed output or the file size limit (ulimit -f) makes writes fail (EPIPE,
// EFBIG) instead of ending the program unseen. The signals above are let through once their
// handlers stand.
void installStopSignals();

// Blocks the signals above until installStopSignals: called first thing, so that a signal that
// comes before the handlers stand waits for them instead of ending the program by its default
// action, between the creation of a file and its first write.
void holdStopSignals();

// Throws StopRequested for a stop signal that has come. The signal is used up by the throw, so
// that a handler that takes it (the line editor's Ctrl-C) is not interrupted by it again.
void throwIfStopRequested();

// The stop signal that has come and not yet been thrown, or 0.
int pendingStopSignal();

// Whether the terminal's size has changed since the last call.
bool takeWindowResize();

// Whether Ctrl-Z (SIGTSTP) has asked the program to suspend since the last call.
bool takeSuspendRequest();

// Whether the program has been continued (SIGCONT) since the last call.
bool takeContinued();

// Stops the process as SIGTSTP would have; returns once it is continued.
void suspendProcess();

// How many of the signals above have come so far. A waiter reads it before it looks at the
// notes, so that a signal landing between the look and the sleep still ends the sleep.
unsigned signalsSoFar();

// Sleeps without using the processor until the descriptor is ready for the events (input by
// default) or has ended (when it is not negative), the time is up (when given), or one of the
// signals above comes, or has come since signalsSoFar() read seen. Returns the descriptor's
// poll events, 0 when it woke for the time or a signal.
short sleepUntilInputOrSignal(int descriptor, std::optional<std::chrono::nanoseconds> longest,
                              unsigned seen, short events = POLLIN);

// Sleeps until the time; a stop signal ends the sleep with StopRequested.
void sleepUntilOrStopped(std::chrono::steady_clock::time_point until);

}  // namespace pelorin
