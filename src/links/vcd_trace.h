#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/parallel_port.h"

namespace pelorin {

// A port that also writes a Value Change Dump of the device lines, for GTKWave, PulseView or
// sigrok-cli: every data-register write (reset, sck and mosi where ispWiring puts them) and
// every status-register read (miso as the device drives it, the port's inversion undone). The
// program puts nothing on the other data bits, so the four lines are the whole register; they
// are one-bit signals because PulseView 0.4 and sigrok-cli 0.7 stop at the first vector.
// Times are ticks of 100 ns since the trace began; only changes are dumped. Every change gets
// a time of its own, one tick after the previous one where the clock did not advance, so no
// edge is lost. The dump is complete when the trace is destroyed.
class VcdTrace : public ParallelPort {
public:
    using ElapsedNanoseconds = std::function<std::uint64_t()>;

    VcdTrace(std::unique_ptr<ParallelPort> port, std::unique_ptr<std::ostream> dump,
             ElapsedNanoseconds elapsed, const std::string& dateText);
    ~VcdTrace() override;
    void release() override;
    VcdTrace(const VcdTrace&) = delete;
    VcdTrace& operator=(const VcdTrace&) = delete;

    std::uint8_t readBiosByte(std::uint32_t physicalAddress) override;
    void claim(int lptNumber, std::uint16_t baseAddress) override;
    void writeByte(std::uint16_t address, std::uint8_t value) override;
    std::uint8_t readByte(std::uint16_t address) override;

private:
    // The dumped signals, with their one-character VCD identifiers.
    enum Signal { reset, sck, mosi, miso, signalCount };

    void writeHeader(const std::string& dateText);
    void dumpLine(Signal signal, int value);
    void dumpDataRegister(std::uint8_t value);
    void stamp();

    std::unique_ptr<ParallelPort> port_;
    std::unique_ptr<std::ostream> dump_;
    ElapsedNanoseconds elapsed_;
    std::uint16_t base_ = 0;
    bool claimed_ = false;
    std::array<int, signalCount> lastValue_;
    std::uint64_t lastTime_ = 0;
    bool stampedThisEvent_ = false;
};

// A VcdTrace writing to a file, timed by the steady clock, dated now. Throws a Refusal
// when the file can't be created.
std::unique_ptr<ParallelPort> traceToFile(std::unique_ptr<ParallelPort> port,
                                          const std::string& fileName);

}  // namespace pelorin
