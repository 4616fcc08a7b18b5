#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "platform/line_driver.h"

namespace pelorin {

// A line driver that also writes a Value Change Dump of the device lines, for GTKWave,
// PulseView or sigrok-cli: every change of reset, sck and mosi it passes on (from the claim,
// which sets them low, on) and every reading of miso. They are one-bit signals because
// PulseView 0.4 and sigrok-cli 0.7 stop at the first vector.
// Times are ticks of 100 ns since the trace began; only changes are dumped. Every change gets
// a time of its own, one tick after the previous one where the clock did not advance, so no
// edge is lost. The dump is complete when the trace is destroyed.
class VcdTrace : public LineDriver {
public:
    using ElapsedNanoseconds = std::function<std::uint64_t()>;

    VcdTrace(std::unique_ptr<LineDriver> lines, std::unique_ptr<std::ostream> dump,
             ElapsedNanoseconds elapsed, const std::string& dateText);
    ~VcdTrace() override;
    void release() override;
    VcdTrace(const VcdTrace&) = delete;
    VcdTrace& operator=(const VcdTrace&) = delete;

    std::uint16_t recordedBaseAddress(int lptNumber) override;
    void claim(const PortPlace& place) override;
    std::string shownName() const override;
    void drive(IspLines lines) override;
    bool misoHigh() override;

private:
    // The dumped signals, with their one-character VCD identifiers.
    enum Signal { reset, sck, mosi, miso, signalCount };

    void writeHeader(const std::string& dateText);
    void dumpLine(Signal signal, int value);
    void dumpDriven(IspLines lines);
    void stamp();
    bool changesAny(IspLines lines) const;

    std::unique_ptr<LineDriver> lines_;
    std::unique_ptr<std::ostream> dump_;
    ElapsedNanoseconds elapsed_;
    std::array<int, signalCount> lastValue_;
    std::optional<std::uint64_t> eventNs_;  // an edge's time, read before its driver's call
    std::uint64_t lastTime_ = 0;
    bool stampedThisEvent_ = false;
};

// A VcdTrace writing to a file, timed by the steady clock, dated now. Throws a Refusal when
// the file can't be used: a directory, device or FIFO, a file another run writes, an existing
// file that is no trace (an input of the run), or one that can't be written.
std::unique_ptr<LineDriver> traceToFile(std::unique_ptr<LineDriver> lines,
                                        const std::string& fileName);

}  // namespace pelorin
