#pragma once

namespace pelorin {

// SIGINT, SIGTERM and SIGHUP only note that a stop was asked for; the backends that the program
// waits in (clock, keyboard, command interpreter) call this and unwind with StopRequested.
void installStopSignals();
void throwIfStopRequested();

}  // namespace pelorin
