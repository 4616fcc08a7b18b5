#include "os/serial_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>

#include "os/stop_signals.h"

namespace pelorin {
namespace {

struct BaudRate {
    std::uint32_t bitsPerSecond;
    speed_t speed;
};

// The rates termios names; Linux has every one of them.
constexpr BaudRate baudRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

speed_t speedOf(std::uint32_t baudRate) {
    for (const BaudRate& rate : baudRates)
        if (rate.bitsPerSecond == baudRate) return rate.speed;
    return B0;
}

[[noreturn]] void fail(SerialFailure::Step step, int errorNumber = errno) {
    throw SerialFailure{step, errorNumber};
}

// VMIN 1 with O_NONBLOCK: a read with nothing to take answers EAGAIN, so that 0 only means a
// line that has hung up.
void makeRaw(int descriptor, std::uint32_t baudRate) {
    termios mode{};
    if (tcgetattr(descriptor, &mode) != 0) fail(SerialFailure::Step::configure);
    cfmakeraw(&mode);
    mode.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    mode.c_cflag |= CS8 | CLOCAL | CREAD;
    mode.c_iflag &= ~(IXON | IXOFF | IXANY);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    cfsetispeed(&mode, speedOf(baudRate));
    cfsetospeed(&mode, speedOf(baudRate));
    if (tcsetattr(descriptor, TCSANOW, &mode) != 0) fail(SerialFailure::Step::configure);
}

}  // namespace

bool isStandardBaudRate(std::uint32_t baudRate) {
    return speedOf(baudRate) != B0;
}

std::string standardBaudRateNames() {
    std::string names;
    for (const BaudRate& rate : baudRates)
        names += (names.empty() ? "" : ", ") + std::to_string(rate.bitsPerSecond);
    return names;
}

SerialPort::SerialPort(const std::string& path, std::uint32_t baudRate)
    : descriptor_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    if (!descriptor_.valid()) fail(SerialFailure::Step::open);
    // A file that is no terminal answers ENOTTY here, before anything is locked.
    if (ioctl(descriptor_.get(), TIOCEXCL) != 0) fail(SerialFailure::Step::configure);
    if (flock(descriptor_.get(), LOCK_EX | LOCK_NB) != 0)
        fail(SerialFailure::Step::lock, errno == EWOULDBLOCK ? EBUSY : errno);
    makeRaw(descriptor_.get(), baudRate);
}

void SerialPort::discardInput() {
    tcflush(descriptor_.get(), TCIFLUSH);
}

// avrdude's arduino programmer holds the lines low for 250 ms; the board's capacitor makes
// the pulse from the edge, so 50 ms serve.
bool SerialPort::pulseDataTerminalReady() {
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(descriptor_.get(), TIOCMBIC, &lines) != 0) return false;
    sleepUntilOrStopped(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
    return ioctl(descriptor_.get(), TIOCMBIS, &lines) == 0;
}

void SerialPort::write(std::span<const std::uint8_t> bytes, Deadline deadline) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_.get(), bytes.data(), bytes.size());
        if (written > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN) fail(SerialFailure::Step::write);
        if (!waitUntilReady(POLLOUT, deadline)) fail(SerialFailure::Step::write, EAGAIN);
    }
}

std::size_t SerialPort::read(std::span<std::uint8_t> into, Deadline deadline) {
    for (;;) {
        const ssize_t count = ::read(descriptor_.get(), into.data(), into.size());
        if (count > 0) return static_cast<std::size_t>(count);
        if (count == 0) fail(SerialFailure::Step::read, EIO);
        if (errno == EINTR) continue;
        if (errno != EAGAIN) fail(SerialFailure::Step::read);
        if (!waitUntilReady(POLLIN, deadline)) return 0;
    }
}

// A hang-up or an error shows as ready too, and the read or write that follows reports it; one
// that still finds nothing to do counts as the hang-up, so that the wait can't turn into a spin.
bool SerialPort::waitUntilReady(short events, Deadline deadline) {
    if (hungUp_)
        fail(events == POLLOUT ? SerialFailure::Step::write : SerialFailure::Step::read, EIO);
    for (;;) {
        const unsigned seen = signalsSoFar();
        throwIfStopRequested();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        const short ready =
            sleepUntilInputOrSignal(descriptor_.get(), deadline - now, seen, events);
        hungUp_ = (ready & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (ready & events) == 0;
        if ((ready & events) != 0 || hungUp_) return true;
    }
}

}  // namespace pelorin
