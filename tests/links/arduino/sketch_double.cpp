#include "links/arduino/sketch_double.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "links/sim/simulated_device.h"

namespace pelorin::testing {
namespace {

using namespace std::chrono_literals;

// The sketch's hardware SPI runs at 16 MHz / 128: 8 us a bit, and a couple of microseconds
// of handling a byte.
constexpr auto spiHalfBit = 4us;
constexpr auto spiByteHandling = 2us;
// After its boot loader the sketch's setup() flashes three LEDs three times 60 ms each; the
// UART already takes bytes into its buffer meanwhile.
constexpr auto sketchSetupTime = 540ms;
// Optiboot's watchdog resets into the sketch 16 ms after a command without its end byte.
constexpr auto bootLoaderExitTime = 16ms;
// The Uno's receive buffer holds 63 of its 64 bytes.
constexpr std::size_t receiveBufferBytes = 63;

constexpr std::uint8_t inSync = 0x14, ok = 0x10, noSync = 0x15, unknown = 0x12, failed = 0x11;
constexpr std::uint8_t endOfCommand = 0x20;

FileDescriptor openMaster() {
    FileDescriptor master(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!master.valid() || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0)
        throw std::runtime_error("no pseudo-terminal");
    return master;
}

std::string slavePath(int master) {
    char path[128];
    if (ptsname_r(master, path, sizeof path) != 0) throw std::runtime_error("no slave name");
    return path;
}

// Kept open by the double, raw, so that the slave's line discipline neither echoes nor
// translates before the host has set it up, and the master never sees a hang-up.
FileDescriptor openRawSlave(const std::string& path) {
    FileDescriptor slave(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    termios mode{};
    if (!slave.valid() || tcgetattr(slave.get(), &mode) != 0) throw std::runtime_error("no slave");
    cfmakeraw(&mode);
    tcsetattr(slave.get(), TCSANOW, &mode);
    return slave;
}

}  // namespace

SketchDouble::SketchDouble(SketchDoubleOptions options)
    : options_(std::move(options)),
      byteTime_(10'000'000'000LL / options_.baudRate),
      master_(openMaster()),
      devicePath_(slavePath(master_.get())),
      wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      part_(makeSimulatedPart(options_.device, options_.memory)) {
    slaveKeptOpen_ = openRawSlave(devicePath_);
    line_ = std::thread([this] { serveLine(); });
    sketch_ = std::thread([this] { runSketch(); });
}

SketchDouble::~SketchDouble() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    received_.notify_all();
    line_.join();
    sketch_.join();
}

FlashMemory SketchDouble::memory() const {
    const std::lock_guard lock(partMutex_);
    return part_->memory();
}

void SketchDouble::vanish() {
    {
        const std::lock_guard lock(mutex_);
        vanishNow_ = true;
    }
    const std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
}

// Takes the host's bytes as they come and stamps each with when it arrives at the sketch: no
// sooner than a byte time after the one before. Sends the sketch's answers when they are due.
void SketchDouble::serveLine() {
    prctl(PR_SET_TIMERSLACK, 1UL);
    for (;;) {
        auto wake = std::chrono::steady_clock::now() + 20ms;
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) return;
            if (vanishNow_) {
                master_.close();
                stopping_ = true;
                received_.notify_all();
                return;
            }
            if (!txQueue_.empty()) wake = std::min(wake, txQueue_.front().second);
        }
        const auto now = std::chrono::steady_clock::now();
        const auto sleep = std::max(std::chrono::nanoseconds::zero(), wake - now);
        const timespec timeout{static_cast<time_t>(sleep.count() / 1'000'000'000),
                               static_cast<long>(sleep.count() % 1'000'000'000)};
        pollfd inputs[] = {{master_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        ppoll(inputs, 2, &timeout, nullptr);
        std::uint64_t wakes = 0;
        if (inputs[1].revents & POLLIN) (void)!::read(wake_.get(), &wakes, sizeof wakes);
        std::uint8_t bytes[256];
        const ssize_t count =
            (inputs[0].revents & POLLIN) ? ::read(master_.get(), bytes, sizeof bytes) : 0;
        const std::lock_guard lock(mutex_);
        const auto readAt = std::chrono::steady_clock::now();
        for (ssize_t index = 0; index < count; ++index) {
            lastArrival_ = std::max(readAt, lastArrival_ + byteTime_);
            if (!firstByteAt_) firstByteAt_ = lastArrival_;
            rxQueue_.emplace_back(bytes[index], lastArrival_);
        }
        if (count > 0) {
            bytesReceived_ += static_cast<std::uint64_t>(count);
            received_.notify_all();
        }
        while (!txQueue_.empty() && txQueue_.front().second <= readAt) {
            if (::write(master_.get(), &txQueue_.front().first, 1) != 1) break;
            txQueue_.pop_front();
        }
    }
}

void SketchDouble::runSketch() {
    try {
        if (options_.silent) {
            for (;;) getch();
        }
        if (options_.bootTime > 0ms) bootLoader();
        for (;;) avrisp();
    } catch (const Stopped&) {
    }
}

// Until the boot time has passed (or Optiboot leaves on a malformed command), bytes are the
// boot loader's; then the sketch starts, its UART emptied, and sets up for a while.
void SketchDouble::bootLoader() {
    TimePoint sketchStarts = firstArrival() + options_.bootTime;
    while (getchBefore(sketchStarts)) {
        if (!options_.bootLoaderAnswers) continue;
        const std::optional<std::uint8_t> end = getchBefore(sketchStarts);
        if (!end) break;
        if (*end != endOfCommand) {
            sketchStarts = now_ + bootLoaderExitTime;
            break;
        }
        print(inSync);
        print(ok);
    }
    const std::lock_guard lock(mutex_);
    while (!rxQueue_.empty() && rxQueue_.front().second < sketchStarts) rxQueue_.pop_front();
    now_ = std::max(now_, sketchStarts + sketchSetupTime);
}

SketchDouble::TimePoint SketchDouble::firstArrival() {
    std::unique_lock lock(mutex_);
    while (!firstByteAt_) {
        if (stopping_) throw Stopped{};
        received_.wait_for(lock, 5ms);
    }
    return *firstByteAt_;
}

// As the sketch's avrisp(): one command, its parameters, its answer.
void SketchDouble::avrisp() {
    const std::uint8_t command = getch();
    switch (command) {
        case '0': emptyReply(); break;
        case '1':
            if (getch() != endOfCommand) {
                print(noSync);
                break;
            }
            print(inSync);
            for (const char character : options_.signOn)
                print(static_cast<std::uint8_t>(character));
            print(ok);
            break;
        case 'A': {
            const std::uint8_t parameter = getch();
            byteReply(parameter == 0x80 ? 2 : parameter == 0x81 ? 1 : parameter == 0x82 ? 18 : 0);
            break;
        }
        case 'B': {
            std::uint8_t parameters[20];
            for (std::uint8_t& parameter : parameters) parameter = getch();
            resetActiveHigh_ = parameters[0] >= 0xE0;
            emptyReply();
            break;
        }
        case 'E':
            for (int index = 0; index < 5; ++index) getch();
            emptyReply();
            break;
        case 'P':
            if (!programmingMode_) startProgramming();
            emptyReply();
            break;
        case 'U':
            here_ = getch();
            here_ = static_cast<std::uint16_t>(here_ + 256 * getch());
            emptyReply();
            break;
        case 't': readPage(); break;
        case 'V': universal(); break;
        case 'Q':
            endProgramming();
            emptyReply();
            break;
        case endOfCommand: print(noSync); break;
        default: print(getch() == endOfCommand ? unknown : noSync);
    }
}

void SketchDouble::universal() {
    std::uint8_t bytes[4];
    for (std::uint8_t& byte : bytes) byte = getch();
    const int number = ++universals_;
    if (!programmingMode_) {
        // Its SPI is off: the transfer waits for a flag that never comes.
        hung_ = true;
        for (;;) getch();
    }
    if (options_.vanishAtUniversal == number) {
        vanish();
        for (;;) getch();
    }
    const std::uint8_t answer = spiTransaction(bytes);
    if (options_.noSyncAtUniversal == number) {
        getch();
        print(noSync);
        return;
    }
    byteReply(answer);
}

// As the sketch's read_page() with flash_read_page(): for each word address from here on, the
// AVR's low-byte read (20h, the 8051 parts' Read Code Byte) and its high-byte read (28h, their
// Read Signature), both answers sent; here counts on. Its SPI is off outside programming mode.
void SketchDouble::readPage() {
    int length = 256 * getch();
    length += getch();
    const std::uint8_t memory = getch();
    if (getch() != endOfCommand) {
        print(noSync);
        return;
    }
    print(inSync);
    if (memory == 'F' && !programmingMode_) {
        hung_ = true;
        for (;;) getch();
    }
    ++pageReads_;
    for (int index = 0; memory == 'F' && index < length; index += 2) {
        const auto high = static_cast<std::uint8_t>(here_ >> 8);
        const auto low = static_cast<std::uint8_t>(here_);
        print(spiTransaction({0x20, high, low, 0x00}));
        print(spiTransaction({0x28, high, low, 0x00}));
        ++here_;
    }
    print(memory == 'F' ? ok : failed);
}

void SketchDouble::emptyReply() {
    if (getch() != endOfCommand) {
        print(noSync);
        return;
    }
    print(inSync);
    print(ok);
}

void SketchDouble::byteReply(std::uint8_t byte) {
    if (getch() != endOfCommand) {
        print(noSync);
        return;
    }
    print(inSync);
    print(byte);
    print(ok);
}

// The sketch's start_pmode(): RST asserted, SCK low, 20 ms, 100 us released, asserted again,
// 50 ms, then Programming Enable with its answer ignored.
void SketchDouble::startProgramming() {
    resetTarget(true);
    resetDriven_ = true;
    driveLines(false, false);
    now_ += 20ms;
    resetTarget(false);
    now_ += 100us;
    resetTarget(true);
    now_ += 50ms;
    spiTransaction({0xAC, 0x53, 0x00, 0x00});
    programmingMode_ = true;
}

// The sketch's end_pmode(): SCK and MOSI let go, RST released, then let go too (the target's
// own pull-down holds it low).
void SketchDouble::endProgramming() {
    resetTarget(false);
    resetDriven_ = false;
    driveLines(false, false);
    programmingMode_ = false;
}

void SketchDouble::resetTarget(bool reset) {
    resetLevelHigh_ = reset == resetActiveHigh_;
    driveLines(false, false);
}

std::uint8_t SketchDouble::spiTransaction(const std::uint8_t (&bytes)[4]) {
    const std::lock_guard lock(partMutex_);
    std::uint8_t shiftedIn = 0;
    for (const std::uint8_t byte : bytes) {
        shiftedIn = 0;
        for (int bit = 7; bit >= 0; --bit) {
            const bool data = (byte >> bit & 1) != 0;
            driveLines(false, data);
            now_ += spiHalfBit;
            driveLines(true, data);
            shiftedIn =
                static_cast<std::uint8_t>(shiftedIn << 1 | (part_->misoHigh(modelNs()) ? 1 : 0));
            now_ += spiHalfBit;
            driveLines(false, data);
        }
        now_ += spiByteHandling;
    }
    return shiftedIn;
}

void SketchDouble::driveLines(bool clock, bool data) {
    const bool reset = resetDriven_ && resetLevelHigh_;
    resetHigh_ = reset;
    part_->driveLines({.reset = reset, .sck = clock, .mosi = data}, modelNs());
}

std::uint64_t SketchDouble::modelNs() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now_.time_since_epoch()).count());
}

std::uint8_t SketchDouble::getch() {
    return *getchBefore(TimePoint::max());
}

// The next byte, once it has come; nothing if it arrives at or after the deadline (it stays).
std::optional<std::uint8_t> SketchDouble::getchBefore(TimePoint deadline) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_) throw Stopped{};
        if (!rxQueue_.empty()) break;
        if (deadline != TimePoint::max() && std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        received_.wait_for(lock, 5ms);
    }
    const auto [byte, arrival] = rxQueue_.front();
    if (arrival >= deadline) return std::nullopt;
    rxQueue_.pop_front();
    now_ = std::max(now_, arrival);
    checkBuffer();
    return byte;
}

// Bytes that have arrived by the sketch's time and are not yet read wait in its buffer.
void SketchDouble::checkBuffer() {
    const auto waiting =
        std::count_if(rxQueue_.begin(), rxQueue_.end(),
                      [this](const auto& queued) { return queued.second <= now_; });
    if (static_cast<std::size_t>(waiting) > receiveBufferBytes) overrun_ = true;
}

// The line thread learns of the answer at once, so that it goes out when it is due.
void SketchDouble::print(std::uint8_t byte) {
    {
        const std::lock_guard lock(mutex_);
        lastEmission_ = std::max(now_, lastEmission_ + byteTime_);
        txQueue_.emplace_back(byte, lastEmission_);
    }
    ++bytesSent_;
    const std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
}

}  // namespace pelorin::testing
