#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "os/file_descriptor.h"

namespace pelorin {

// The rates a serial line of Linux takes through termios, in bits per second.
bool isStandardBaudRate(std::uint32_t baudRate);
// "50, 75, ..., 4000000", for a refusal.
std::string standardBaudRateNames();

// Why the serial line could not be used: the errno value and the step that failed, raised by
// SerialPort.
struct SerialFailure {
    enum class Step { open, lock, configure, write, read };
    Step step;
    int errorNumber;  // EBUSY for a device that another process holds; EIO for a hang-up
};

// A serial device, raw, 8 data bits, no parity, one stop bit, no flow control, held
// exclusively: TIOCEXCL keeps other processes from opening it (root may still), and an flock
// that every cooperating program takes (a second run, most serial monitors) stops even root's.
// Every wait has a time limit and sleeps in ppoll(); a stop signal ends it with StopRequested.
class SerialPort {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    SerialPort(const std::string& path, std::uint32_t baudRate);

    // Throws away what came in and was not read yet.
    void discardInput();

    // Drops DTR and RTS for a moment and raises them again: an Arduino's RESET pulse. Returns
    // false for a line without modem lines (a pseudo-terminal), where nothing happens.
    bool pulseDataTerminalReady();

    // Sends every byte; a line that takes none until the deadline raises SerialFailure (EAGAIN).
    void write(std::span<const std::uint8_t> bytes, Deadline deadline);

    // What has come, at least one byte, waiting until the deadline; 0 when nothing came.
    std::size_t read(std::span<std::uint8_t> into, Deadline deadline);

private:
    // Whether the descriptor became ready before the deadline.
    bool waitUntilReady(short events, Deadline deadline);

    FileDescriptor descriptor_;
    bool hungUp_ = false;
};

}  // namespace pelorin
