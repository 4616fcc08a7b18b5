#include "links/vcd_trace.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "errors/refusal.h"

namespace pelorin {
namespace {

constexpr char identifiers[] = {'!', '"', '#', '$'};

// Times are written in ticks of 100 ns. PulseView and sigrok-cli take the sample rate from the
// timescale and hold every sample: a full 8 KB run on the simulated board (30 s) is 3 * 10^8
// samples at 100 ns, 2 * 10^10 at 1 ns; a clock phase of 10 microseconds is still measured
// to 1 %.
constexpr std::uint64_t nanosecondsPerTick = 100;
constexpr int unknown = -1;

std::string localDateText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

VcdTrace::VcdTrace(std::unique_ptr<LineDriver> lines, std::unique_ptr<std::ostream> dump,
                   ElapsedNanoseconds elapsed, const std::string& dateText)
    : lines_(std::move(lines)), dump_(std::move(dump)), elapsed_(std::move(elapsed)) {
    lastValue_.fill(unknown);
    writeHeader(dateText);
}

VcdTrace::~VcdTrace() {
    dump_->flush();
}

void VcdTrace::release() {
    lines_->release();
    dump_->flush();
    if (!*dump_) throw std::runtime_error("PELORIN_TRACE: the trace could not be written whole");
}

void VcdTrace::writeHeader(const std::string& dateText) {
    *dump_ << "$date\n\t" << dateText << "\n$end\n"
           << "$version\n\tpelorin\n$end\n"
           << "$timescale 100 ns $end\n"
           << "$scope module pelorin $end\n"
           << "$var wire 1 ! reset $end\n"
           << "$var wire 1 \" sck $end\n"
           << "$var wire 1 # mosi $end\n"
           << "$var wire 1 $ miso $end\n"
           << "$upscope $end\n"
           << "$enddefinitions $end\n"
           << "#0\n$dumpvars\nx!\nx\"\nx#\nx$\n$end\n";
}

std::uint16_t VcdTrace::recordedBaseAddress(int lptNumber) {
    return lines_->recordedBaseAddress(lptNumber);
}

void VcdTrace::claim(const PortPlace& place) {
    lines_->claim(place);
    dumpDriven(linesLow);
}

std::string VcdTrace::shownName() const {
    return lines_->shownName();
}

void VcdTrace::drive(IspLines lines) {
    lines_->drive(lines);
    dumpDriven(lines);
}

bool VcdTrace::misoHigh() {
    const bool high = lines_->misoHigh();
    stampedThisEvent_ = false;
    dumpLine(miso, high ? 1 : 0);
    return high;
}

void VcdTrace::dumpDriven(IspLines lines) {
    stampedThisEvent_ = false;
    dumpLine(reset, lines.reset ? 1 : 0);
    dumpLine(sck, lines.sck ? 1 : 0);
    dumpLine(mosi, lines.mosi ? 1 : 0);
}

void VcdTrace::dumpLine(Signal signal, int value) {
    if (lastValue_[signal] == value) return;
    lastValue_[signal] = value;
    stamp();
    *dump_ << value << identifiers[signal] << '\n';
}

// One time line per event, before its first change; times only ever increase.
void VcdTrace::stamp() {
    if (stampedThisEvent_) return;
    stampedThisEvent_ = true;
    const std::uint64_t now = elapsed_() / nanosecondsPerTick;
    lastTime_ = now > lastTime_ ? now : lastTime_ + 1;
    *dump_ << '#' << lastTime_ << '\n';
}

std::unique_ptr<LineDriver> traceToFile(std::unique_ptr<LineDriver> lines,
                                        const std::string& fileName) {
    auto file = std::make_unique<std::ofstream>(fileName, std::ios::binary | std::ios::trunc);
    if (!file->is_open())
        throw Refusal({"PELORIN_TRACE=" + fileName + ": the file can't be created (" +
                       std::strerror(errno) + ")"});
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [start] {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
    };
    return std::make_unique<VcdTrace>(std::move(lines), std::move(file), std::move(elapsed),
                                      localDateText());
}

}  // namespace pelorin
