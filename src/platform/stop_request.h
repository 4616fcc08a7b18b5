#pragma once

namespace pelorin {

// Thrown by a platform backend when SIGINT, SIGTERM, SIGHUP or another signal that would end
// the program has arrived, so that the program unwinds at once: data register to 0, port
// released, terminal restored, status 128 + signal.
struct StopRequested {
    int signalNumber;
};

}  // namespace pelorin
