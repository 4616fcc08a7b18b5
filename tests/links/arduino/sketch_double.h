#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "links/sim/device_settings.h"
#include "links/sim/target_device.h"
#include "os/file_descriptor.h"

namespace pelorin::testing {

// How the double behaves, beyond the sketch's normal answers.
struct SketchDoubleOptions {
    DeviceSettings device{.part = SimulatedPart::at89s52};
    FlashMemory memory = erasedFlash();
    // The line's rate: bytes reach the sketch and its answers the host no faster than ten bits
    // each at this rate (a pseudo-terminal itself has no speed).
    std::uint32_t baudRate = 19200;
    // The Uno's boot loader after the reset that opening the port gives: from the first byte
    // on, for this long, bytes are swallowed (at another rate) or, with bootLoaderAnswers,
    // answered like Optiboot does at the same rate until a command lacks its end byte.
    std::chrono::milliseconds bootTime{0};
    bool bootLoaderAnswers = false;
    // No sketch at all: bytes go nowhere.
    bool silent = false;
    // Another STK500 programmer: sign-on answered with this text.
    std::string signOn = "AVR ISP";
    // Faults during a run, counted in universal instructions from 1.
    std::optional<int> noSyncAtUniversal{};  // answers NOSYNC alone, as for a lost end byte
    std::optional<int> vanishAtUniversal{};  // the device goes away: the master is closed
};

// The ArduinoISP sketch (its STK500 version 1 commands as its source handles them) behind a real
// pseudo-terminal, with the simulated AT89S51/52 on its SPI and reset pins. The host opens
// devicePath() as it would /dev/ttyACM0. Time on the line and in the part is modelled: a byte
// arrives a byte time after the one before at the earliest, the sketch's SPI frame takes 32
// bits at 125 kHz, and the part's write and erase times run on that clock, so that a frame sent
// too soon after a write is lost as on the real part.
class SketchDouble {
public:
    explicit SketchDouble(SketchDoubleOptions options = {});
    ~SketchDouble();

    const std::string& devicePath() const { return devicePath_; }

    // What the part holds now.
    FlashMemory memory() const;
    bool inProgrammingMode() const { return programmingMode_.load(); }
    // RST as the target sees it: high holds it in reset (or in programming mode).
    bool targetResetHigh() const { return resetHigh_.load(); }
    int universalCount() const { return universals_.load(); }
    // Page reads (74h) of the flash so far.
    int pageReadCount() const { return pageReads_.load(); }
    // A universal instruction outside programming mode hangs the real sketch for good.
    bool hung() const { return hung_.load(); }
    // The bytes the host has sent so far, and those the sketch has answered.
    std::uint64_t bytesReceived() const { return bytesReceived_.load(); }
    std::uint64_t bytesSent() const { return bytesSent_.load(); }
    // Whether more bytes waited in the sketch's 64-byte receive buffer than it holds: the real
    // sketch would have lost some.
    bool overrun() const { return overrun_.load(); }

    // The device goes away now, as when its cable is pulled.
    void vanish();

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Stopped {};

    void serveLine();
    void runSketch();
    void bootLoader();
    TimePoint firstArrival();
    void avrisp();
    std::uint8_t getch();
    std::optional<std::uint8_t> getchBefore(TimePoint deadline);
    void print(std::uint8_t byte);
    void emptyReply();
    void byteReply(std::uint8_t byte);
    void universal();
    void readPage();
    void startProgramming();
    void endProgramming();
    std::uint8_t spiTransaction(const std::uint8_t (&bytes)[4]);
    void driveLines(bool clock, bool data);
    void checkBuffer();
    void resetTarget(bool reset);
    std::uint64_t modelNs() const;

    SketchDoubleOptions options_;
    std::chrono::nanoseconds byteTime_;
    FileDescriptor master_;
    FileDescriptor slaveKeptOpen_;
    std::string devicePath_;
    FileDescriptor wake_;  // an eventfd: the line thread wakes for an answer to send

    mutable std::mutex mutex_;
    std::condition_variable received_;
    std::deque<std::pair<std::uint8_t, TimePoint>> rxQueue_;  // with the time each arrived
    std::deque<std::pair<std::uint8_t, TimePoint>> txQueue_;  // with the time each goes out
    TimePoint lastArrival_{};
    TimePoint lastEmission_{};
    std::optional<TimePoint> firstByteAt_;
    bool stopping_ = false;
    bool vanishNow_ = false;

    // The sketch thread's own.
    TimePoint now_{};
    std::unique_ptr<FlashTargetDevice> part_;
    bool resetActiveHigh_ = false;
    bool resetDriven_ = false;
    bool resetLevelHigh_ = false;
    std::uint16_t here_ = 0;  // the word address that set address gave

    std::atomic<bool> programmingMode_{false};
    std::atomic<bool> resetHigh_{false};
    std::atomic<bool> hung_{false};
    std::atomic<int> universals_{0};
    std::atomic<int> pageReads_{0};
    std::atomic<std::uint64_t> bytesReceived_{0};
    std::atomic<std::uint64_t> bytesSent_{0};
    std::atomic<bool> overrun_{false};
    mutable std::recursive_mutex partMutex_;

    std::thread line_;
    std::thread sketch_;
};

}  // namespace pelorin::testing
