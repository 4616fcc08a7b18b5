#include "links/vcd_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <ext/stdio_filebuf.h>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "errors/error_texts.h"
#include "errors/refusal.h"
#include "files/dos_file_errors.h"
#include "files/file_kind.h"
#include "files/locked_file.h"
#include "files/replacing_file.h"
#include "platform/port_refusal.h"
#include "util/cp437.h"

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

// The trace is written in place, as viewers may hold it open; its opening follows the rules of
// the program's other outputs (files/): a link is followed as the kernel would follow it, no
// directory, device or FIFO is opened in a way that could wait, and the file stays locked while
// it is written. It never takes the place of a file that is no trace: an input of the run (the
// HEX file, Pelorin.par, the memory file) or any other file the name may stand for by mistake
// is left as it is. Not inherited by the terminal program.
[[noreturn]] void refuseTrace(const std::string& fileName, const std::string& problem) {
    throw Refusal({"PELORIN_TRACE=" + shownText(cp437FromUtf8(fileName)) + ": " + problem});
}

std::string failureText(int errorCode) {
    return errorText(errorNumberFor(errorCode, FileCall::other));
}

std::filesystem::path traceTarget(const std::string& fileName) {
    try {
        return linkTarget(fileName);
    } catch (const UntrustedLink& link) {
        refuseTrace(fileName, shownText(cp437FromUtf8(link.link().string())) +
                                  ": Link eines anderen Benutzers, nicht gefolgt");
    } catch (const std::system_error& error) {
        if (error.code().value() == ELOOP)
            refuseTrace(fileName, "ist " + fileKindText(FileKind::linkLoop) + ", keine Datei");
        refuseTrace(fileName, failureText(error.code().value()));
    }
}

// What a trace file of an earlier run begins with (writeHeader).
bool holdsNothingButATrace(int file) {
    constexpr std::string_view traceStart = "$date";
    char start[traceStart.size()];
    const ssize_t count = ::pread(file, start, sizeof start, 0);
    return count == 0 || (count == static_cast<ssize_t>(sizeof start) &&
                          std::string_view(start, sizeof start) == traceStart);
}

FileDescriptor openTraceFile(const std::string& fileName) {
    const std::filesystem::path target = traceTarget(fileName);
    const FileKind kind = fileKindOf(target);
    if (kind != FileKind::regular && kind != FileKind::missing)
        refuseTrace(fileName, "ist " + fileKindText(kind) + ", keine Datei");
    LockedFile file;
    try {
        file = openLocked(target, O_RDWR, true);
    } catch (const std::system_error& error) {
        if (error.code().value() == EWOULDBLOCK)
            refuseTrace(fileName, "gesperrt: ein anderer Lauf oder PELORIN_SIM_FLASH schreibt sie");
        refuseTrace(fileName, "nicht schreibbar (" + failureText(error.code().value()) + ")");
    }
    if (!S_ISREG(file.status.st_mode))
        refuseTrace(fileName,
                    "ist " + fileKindText(fileKindOf(file.status.st_mode)) + ", keine Datei");
    if (!holdsNothingButATrace(file.descriptor.get()))
        refuseTrace(fileName, "ist kein Trace und bleibt, wie sie ist");
    if (::ftruncate(file.descriptor.get(), 0) != 0)
        refuseTrace(fileName, "nicht schreibbar (" + failureText(errno) + ")");
    return std::move(file.descriptor);
}

// A stream that owns the trace file's descriptor and writes it in large blocks.
class TraceFileStream : public std::ostream {
public:
    explicit TraceFileStream(FileDescriptor file)
        : std::ostream(nullptr), buffer_(file.release(), std::ios::out, bufferSize) {
        rdbuf(&buffer_);
    }

private:
    static constexpr std::size_t bufferSize = 1 << 16;
    __gnu_cxx::stdio_filebuf<char> buffer_;
};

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
    if (!*dump_)
        throw std::runtime_error(
            "PELORIN_TRACE: nicht vollst\x84ndig geschrieben (Datentr\x84ger voll?)");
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
    eventNs_.reset();
    dumpDriven(linesLow);
}

std::string VcdTrace::shownName() const {
    return lines_->shownName();
}

// An edge is stamped when the program makes it, before the driver's call: where the call
// changes the line within it varies from call to call (and grows under a slow build), and a
// stamp taken after it would show a phase shorter than the one the link held.
void VcdTrace::drive(IspLines lines) {
    eventNs_.reset();
    if (changesAny(lines)) eventNs_ = elapsed_();
    lines_->drive(lines);
    dumpDriven(lines);
}

bool VcdTrace::changesAny(IspLines lines) const {
    return lastValue_[reset] != (lines.reset ? 1 : 0) || lastValue_[sck] != (lines.sck ? 1 : 0) ||
           lastValue_[mosi] != (lines.mosi ? 1 : 0);
}

bool VcdTrace::misoHigh() {
    const bool high = lines_->misoHigh();
    eventNs_.reset();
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
    const std::uint64_t now = (eventNs_ ? *eventNs_ : elapsed_()) / nanosecondsPerTick;
    lastTime_ = now > lastTime_ ? now : lastTime_ + 1;
    *dump_ << '#' << lastTime_ << '\n';
}

std::unique_ptr<LineDriver> traceToFile(std::unique_ptr<LineDriver> lines,
                                        const std::string& fileName) {
    auto file = std::make_unique<TraceFileStream>(openTraceFile(fileName));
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
